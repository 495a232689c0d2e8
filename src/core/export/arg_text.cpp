#include "core/export/arg_text.h"

#include <charconv>

namespace velmora::exporter::detail {

namespace fs = std::filesystem;

std::string fixed3(double value) {
    char buf[512]; // room for the largest double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

std::vector<std::string> video_encode_args() {
    return {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"};
}

std::vector<std::string> cuttable_video_encode_args(const std::vector<double>& key_frames_at) {
    std::vector<std::string> a = video_encode_args();
    a.insert(a.end(), {"-bf", "0"});
    if (!key_frames_at.empty()) {
        std::string times;
        for (double t : key_frames_at) {
            times += (times.empty() ? "" : ",") + fixed3(t);
        }
        a.insert(a.end(), {"-force_key_frames", times, "-forced-idr", "1"});
    }
    return a;
}

fs::path resolved(const fs::path& path) {
    return fs::weakly_canonical(fs::absolute(path));
}

} // namespace velmora::exporter::detail
