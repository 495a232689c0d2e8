/*
 * Builds the argument fragments that cuts and joins splice into an ffmpeg command line. Their
 * place matters, since ffmpeg applies options to the next file named: input options go before
 * their -i, encoder options after the last input and ahead of the output path.
 */
#include "core/export/arg_text.h"

#include "core/model/events.h"

#include <charconv>

namespace velmora::exporter::detail {

namespace fs = std::filesystem;

std::vector<std::string> video_encode_args(int crf) {
    // 8-bit 4:2:0 whatever the recording: libx264 keeps a 10-bit or 4:2:2 source's format, and
    // its High 10 or 4:2:2 profile plays on few phones, browsers and TVs.
    return {"-c:v", "libx264",           "-preset",  "veryfast",
            "-crf", std::to_string(crf), "-pix_fmt", "yuv420p"};
}

std::vector<std::string> audio_encode_args() {
    return {"-c:a", "aac", "-b:a", "192k"};
}

std::vector<std::string> silent_audio_input_args(std::optional<double> seconds) {
    std::vector<std::string> a{"-f", "lavfi"};
    if (seconds) {
        // Ahead of -i, so it limits the endless source itself and not the output.
        a.insert(a.end(), {"-t", model::dec(*seconds, 3)});
    }
    a.insert(a.end(), {"-i", SILENT_AUDIO_SOURCE});
    return a;
}

std::vector<std::string> faststart_args() {
    return {"-movflags", "+faststart"};
}

std::vector<std::string> cuttable_video_encode_args(const std::vector<double>& key_frames_at) {
    std::vector<std::string> a = video_encode_args();
    a.insert(a.end(), {"-bf", "0"});
    if (!key_frames_at.empty()) {
        std::string times;
        for (double t : key_frames_at) {
            times += (times.empty() ? "" : ",") + model::dec(t, 3);
        }
        // A forced key frame may be a plain I-frame, which later frames can refer back across;
        // -forced-idr makes it an IDR frame, where decoding can start afresh.
        a.insert(a.end(), {"-force_key_frames", times, "-forced-idr", "1"});
    }
    return a;
}

void append(std::vector<std::string>& args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
}

fs::path resolved(const fs::path& path) {
    // Made absolute first, because weakly_canonical can leave a relative path relative when no
    // part of it exists; a missing tail is accepted.
    return fs::weakly_canonical(fs::absolute(path));
}

} // namespace velmora::exporter::detail
