// Clips from recordings whose container ffmpeg seeks in without a key frame index.
#include "core/export/clip_cut.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(SeeksToAnyFrame, ToldByTheTransportStreamsSyncBytes) {
    TempDir dir("velmora-formats");
    const auto file = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    const auto packets = [](std::size_t size, std::size_t sync_at, int count) {
        std::string s(size * count, '\0');
        for (int k = 0; k < count; ++k) {
            s[k * size + sync_at] = '\x47';
        }
        return s;
    };
    std::string missing_sync = packets(188, 0, 5);
    missing_sync[3 * 188] = 'G' + 1;
    const fs::path misnamed = dir / "e.ts";
    fs::rename(testing::make_test_video(dir / "e.mp4", {.seconds = 0.5, .audio_titles = {}}),
               misnamed);
    const struct {
        const char* name;
        fs::path path;
        bool any_frame;
    } cases[] = {
        {"188-byte packets", file("a.mp4", packets(188, 0, 5)), true},
        {"192-byte packets", file("b.bin", packets(192, 4, 5)), true},
        {"a transport stream cut short", file("c.ts", packets(188, 0, 4)), false},
        {"a sync byte missing", file("d.ts", missing_sync), false},
        {"an MP4 named .ts", misnamed, false},
        {"no file", dir / "missing.ts", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::seeks_to_any_frame(c.path), c.any_frame) << c.name;
    }
}

TEST(CutClipArgs, ASeekLeadIsDecodedAndDropped) {
    using Args = std::vector<std::string>;
    const auto times = [](const Args& a) {
        Args t;
        for (std::size_t i = 0; i + 1 < a.size(); ++i) {
            if (a[i] == "-ss" || a[i] == "-to" || a[i] == "-i") {
                t.insert(t.end(), {a[i], a[i + 1]});
            }
        }
        return t;
    };
    const struct {
        double start, end, lead;
        Args expected;
    } cases[] = {
        {65.0, 75.0, 10.0, {"-ss", "55.000", "-to", "75.000", "-i", "/r.ts", "-ss", "10.000"}},
        // Not before the recording's start.
        {4.25, 9.0, 10.0, {"-ss", "0.000", "-to", "9.000", "-i", "/r.ts", "-ss", "4.250"}},
        // A clip from the start needs no lead, nor does a recording that seeks by key frames.
        {0.0, 3.0, 10.0, {"-ss", "0.000", "-to", "3.000", "-i", "/r.ts"}},
        {65.0, 75.0, 0.0, {"-ss", "65.000", "-to", "75.000", "-i", "/r.ts"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(times(cut_clip_args("ffmpeg", "/r.ts", c.start, c.end, "/c.mp4", "1",
                                      std::vector<int>{0}, {}, c.lead)),
                  c.expected)
            << c.start;
    }
}

} // namespace
} // namespace velmora::exporter
