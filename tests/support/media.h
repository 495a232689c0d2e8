// Test helpers: temporary folders and tiny media generated with ffmpeg's lavfi sources.
#pragma once

#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

namespace fs = std::filesystem;

// Makes the German locale (a comma for the decimal point) the process locale for its
// lifetime, as a Qt window does on a German desktop. Fails the test when it is not
// installed (scripts/install-deps.sh generates it).
class GermanLocale {
public:
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

private:
    std::string previous_;
};

fs::path ffmpeg_path();
fs::path ffprobe_path();

// Runs ffmpeg -y -v error <args>; fails the test on a non-zero exit.
void run_ffmpeg(const std::vector<std::string>& args);

struct TestVideo {
    double seconds = 2.0;
    int width = 320;
    int height = 180;
    int fps = 10;
    std::vector<std::string> audio_titles; // one sine track per title
    bool subtitle_between_audio = false;   // puts a subtitle stream between the audio tracks
};

// An MP4 (H.264 + AAC) of a moving test pattern.
fs::path make_test_video(const fs::path& path, const TestVideo& video = {});

// A whole file's bytes ("" when it cannot be read).
std::string read_file(const fs::path& path);

// Directory holding the source tree (for bundled scenario files and the like).
fs::path source_dir();

// Ids of our live child processes (Linux), to check that nothing was left running.
std::vector<long long> child_pids();

} // namespace velmora::testing
