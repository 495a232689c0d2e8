/*
 * Feeds audio tokens and a list of stream positions to check_audio_mode and compares the token
 * that comes back: the accepted one, trimmed, or "1" as the fallback.
 */
#include "core/pipeline/audio_check.h"

#include <gtest/gtest.h>

namespace velmora::pipeline {
namespace {

TEST(AudioCheck, Table) {
    // Token numbers count from 1, positions from 0: "2" fits position 1, while "mix_2_5" has one
    // usable stream left and becomes "1".
    const std::vector<int> two{0, 1};
    // With no positions to check against, "7" stays, yet "mix_1_2" becomes "1".
    const std::vector<int> none{};
    struct Case {
        const char* token;
        std::vector<int> positions;
        const char* expected;
    } cases[] = {
        {"", two, "1"},
        {"  2 ", two, "2"},
        {"7", two, "1"},
        {"7", none, "7"},
        {"abc", two, "1"},
        {"mix_all", two, "mix_all"},
        {"mix_all", none, "mix_all"},
        {"mix_1_2", two, "mix_1_2"},
        {"mix_2_5", two, "1"},
        {"mix_2_2", two, "1"},
        {"mix_1_2", none, "1"},
        {"mix_", two, "1"},
        {"mix_x_1_2", two, "mix_x_1_2"},
        {"0", two, "0"},
        {"99999999999999999999999", two, "1"},
        {"2147483648", two, "1"}, // one past the largest int: no stream, like "7"
        {"2147483648", none, "2147483648"},
        {"mix_1_2147483648", two, "1"},
        {"mix_2_1_4294967298", two, "mix_2_1_4294967298"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_audio_mode(c.token, c.positions), c.expected) << c.token;
    }
}

} // namespace
} // namespace velmora::pipeline
