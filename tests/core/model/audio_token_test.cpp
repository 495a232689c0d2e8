// The audio-mode tokens as read, before they meet a recording: every token of the job's
// check and of the cut arguments, and numbers too large to be a stream.
#include "core/model/audio_token.h"

#include <gtest/gtest.h>

namespace velmora::model {
namespace {

using Kind = AudioChoice::Kind;

AudioChoice first() {
    return {};
}
AudioChoice stream(std::optional<int> pos) {
    return {Kind::stream, pos, {}};
}
AudioChoice mix(std::vector<int> positions) {
    return {Kind::mix, std::nullopt, std::move(positions)};
}

TEST(AudioToken, ReadsEveryKind) {
    const struct {
        std::string token;
        AudioChoice expected;
    } cases[] = {
        {"1", stream(0)},
        {"0", stream(0)}, // "0" counts as "1"
        {"2", stream(1)},
        {"3", stream(2)},
        {"7", stream(6)},
        {"007", stream(6)},
        {"2147483647", stream(2147483646)},
        {"2147483648", stream(std::nullopt)}, // too large for an int: no stream
        {"4294967298", stream(std::nullopt)}, // must not wrap around to stream 2
        {"99999999999999999999", stream(std::nullopt)},
        {"99999999999999999999999", stream(std::nullopt)},
        {"", first()},
        {"abc", first()},
        {" 2", first()}, // not trimmed here: the job's check trims
        {"  2 ", first()},
        {"-1", first()},
        {"+2", first()},
        {"MIX_1_2", first()},
        {"mix", first()},
        {"mix_all", {Kind::mix_all, std::nullopt, {}}},
        {"mix_all_2", mix({1})},
        {"mix_", mix({})},
        {"mix_1_2", mix({0, 1})},
        {"mix_2_1", mix({1, 0})},
        {"mix_2_2", mix({1, 1})},
        {"mix_2_1_2", mix({1, 0, 1})},
        {"mix_1_5", mix({0, 4})},
        {"mix_2_5", mix({1, 4})},
        {"mix_0_1", mix({0, 0})},
        {"mix_1_2_3", mix({0, 1, 2})},
        {"mix_x_2", mix({1})},
        {"mix_x_1_2", mix({0, 1})},
        {"mix_1__2_", mix({0, 1})},
        {"mix_1_4294967298", mix({0})}, // too large: left out like a word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_audio_token(c.token), c.expected) << '"' << c.token << '"';
    }
}

TEST(AudioToken, MatchesARecordingsStreams) {
    const std::vector<int> two{0, 1};
    EXPECT_TRUE(stream(1).stream_present(two));
    EXPECT_FALSE(stream(2).stream_present(two));
    EXPECT_FALSE(stream(std::nullopt).stream_present(two));
    EXPECT_FALSE(stream(0).stream_present({}));
    EXPECT_FALSE(mix({0, 1}).stream_present(two));
    // Each existing stream once, in the order listed.
    EXPECT_EQ(mix({1, 4, 0, 1}).mix_present(two), (std::vector<int>{1, 0}));
    EXPECT_EQ(mix({1, 1}).mix_present(two), (std::vector<int>{1}));
    EXPECT_TRUE(mix({0, 1}).mix_present({}).empty());
}

TEST(AudioToken, WritesAMixAsListed) {
    EXPECT_EQ(audio_mix_token({"1", "2"}), "mix_1_2");
    EXPECT_EQ(audio_mix_token({"1", "02", "3"}), "mix_1_02_3");
    EXPECT_EQ(parse_audio_token(audio_mix_token({"2", "3"})), mix({1, 2}));
}

} // namespace
} // namespace velmora::model
