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

// Video encoder options of the formats recorders write, for the media made here.
std::vector<std::string> h264_encode();
std::vector<std::string> hevc_encode(bool ten_bit);
std::vector<std::string> av1_encode();

struct TestVideo {
    double seconds = 2.0;
    int width = 320;
    int height = 180;
    int fps = 10;
    std::string exact_rate{};                // a rate as ffmpeg writes it ("30000/1001"), else fps
    std::string colour{};                    // a flat picture of this colour, else a moving pattern
    std::string filter{};                    // applied to the picture (-vf), when set
    std::vector<std::string> audio_titles{}; // one sine track per title ("" for none)
    int tone_hz = 440;                       // of the first track; each further one 220 Hz higher
    int audio_rate = 48000;
    int audio_channels = 0;              // 0: the encoder's choice
    bool subtitle_between_audio = false; // puts a subtitle stream between the audio tracks
    std::vector<std::string> video = h264_encode();
    int key_frame_distance = 0; // in frames; 0: the encoder's choice
    bool fast_start = false;    // the index before the media, as for streaming
};

// A video (H.264 + AAC unless told otherwise) of a moving test pattern, in the container that the
// file name's extension chooses.
fs::path make_test_video(const fs::path& path, const TestVideo& video = {});

// `whole` split by copy at its first key frame from each of `at` on, as a recorder splits a
// session: `folder`/part0.mp4, part1.mp4, … with their time stamps starting at 0.
std::vector<fs::path> split_video(const fs::path& whole, const std::vector<double>& at,
                                  const fs::path& folder);

// A 1920x1080 recording as a screen recorder or capture card writes it: the moving test
// pattern with a clock in its bottom-right corner (read_clock), encoded with `video` (encoder
// options), a 440 Hz tone encoded with `audio_codec`, in the container that the file name's
// extension chooses.
struct Recording {
    double seconds = 2.0;
    int fps = 10;
    std::vector<std::string> video = h264_encode();
    std::string audio_codec = "aac";
    // Frames at `fps` only in the first and last quarter, at a third of it between: what a
    // recorder that skips unchanged frames writes.
    bool variable_rate = false;
};
fs::path make_recording(const fs::path& path, const Recording& recording = {});

// The time each frame of `video` shows on make_recording's clock, in decoding order, every
// frame as it is in the file (none repeated or dropped): which moment of the recording a clip
// shows, to a hundredth of a second.
std::vector<double> read_clock(const fs::path& video);

// `from` in another format: its picture encoded with `video`, every stream kept (sound copied),
// into the container of `to`'s extension.
fs::path transcode(const fs::path& from, const fs::path& to, const std::vector<std::string>& video);

// A whole file's bytes ("" when it cannot be read).
std::string read_file(const fs::path& path);

// Directory holding the source tree (for bundled scenario files and the like).
fs::path source_dir();

// Ids of our live child processes (Linux), to check that nothing was left running.
std::vector<long long> child_pids();

} // namespace velmora::testing
