// The chapter times of the highlights index against a real crossfade join: clips of three
// grey levels show where each clip really begins in the joined file.
#include "core/export/join.h"
#include "core/pipeline/highlights_index.h"

#include "media_checks.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <numeric>

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;

double mean(const std::vector<unsigned char>& pixels) {
    return pixels.empty() ? -1.0
                          : std::accumulate(pixels.begin(), pixels.end(), 0.0) / pixels.size();
}

TEST(ChapterTimes, ClipStartsMatchARealCrossfadeJoin) {
    const testing::TempDir dir("velmora-chapters");
    const std::vector<std::pair<int, double>> greys = {{40, 3.0}, {130, 4.0}, {220, 3.0}};
    std::vector<fs::path> clips;
    std::vector<double> lengths;
    for (const auto& [grey, seconds] : greys) {
        const fs::path clip = dir.path() / ("grey_" + std::to_string(grey) + ".mp4");
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", grey, grey, grey);
        testing::make_test_video(clip, {.seconds = seconds,
                                        .width = 160,
                                        .height = 90,
                                        .fps = 25,
                                        .colour = colour,
                                        .audio_titles = {""}});
        clips.push_back(clip);
        lengths.push_back(testing::container_duration(clip));
    }
    const double fade = 0.5;
    const fs::path out = dir.path() / "highlights.mp4";
    build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), clips, out, fade);

    const auto starts = pipeline::clip_starts(lengths, fade, 0.0);
    EXPECT_NEAR(testing::container_duration(out), pipeline::joined_length(lengths, fade, 0.0), 0.1);
    for (std::size_t k = 0; k < clips.size(); ++k) {
        SCOPED_TRACE(k);
        // Past its fade in the clip shows alone; just before its start the one before does.
        EXPECT_NEAR(mean(testing::grey_frame(out, starts[k] + fade + 0.2)), greys[k].first, 12);
        if (k > 0) {
            EXPECT_NEAR(mean(testing::grey_frame(out, starts[k] - 0.2)), greys[k - 1].first, 12);
        }
    }
}

} // namespace
} // namespace velmora::exporter
