#include "core/pipeline/session.h"

#include "core/model/error.h"
#include "core/model/events.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/analysis_cache.h"
#include "core/tools/atomic_file.h"
#include "core/tools/media_input.h"
#include "core/tools/path_arg.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using model::Msg;

namespace {

// The rates of two parts of one recording agree to the rounding of their timestamps; a
// recorder that restarts with another frame rate setting differs by far more.
bool same_rate(double a, double b) {
    return std::fabs(a - b) <= 0.01 * std::max(a, b);
}

std::string rate_text(double fps) {
    return model::dec(fps, std::fabs(fps - std::round(fps)) < 0.005 ? 0 : 2);
}

// The next file follows the last frame of this one, not the end of its sound: the sound of a
// split file runs on a few milliseconds, and each such gap would shift every later frame.
double part_length(const RecordingFacts& f) {
    const auto& v = f.video;
    if (v.start_s && v.duration_s) {
        return *v.start_s - v.file_start_s.value_or(0.0) + *v.duration_s;
    }
    return f.duration.value_or(0.0); // Matroska names no stream's length
}

} // namespace

std::string session_list_text(const std::vector<model::SessionPart>& parts) {
    std::string text = tools::concat_list_line("ffconcat version 1.0");
    for (const auto& part : parts) {
        text += tools::concat_list_entry(from_utf8(part.path));
        if (part.duration > 0.0) {
            text += tools::concat_list_line("duration " + model::dec(part.duration, 6));
        }
    }
    return text;
}

std::string part_mismatch(const RecordingFacts& first, const RecordingFacts& part) {
    const auto& a = first.video;
    const auto& b = part.video;
    if (a.w != b.w || a.h != b.h) {
        return model::message(Msg::part_size, {std::to_string(b.w) + "x" + std::to_string(b.h),
                                               std::to_string(a.w) + "x" + std::to_string(a.h)});
    }
    // The base rate stays the same in every part of a variable frame rate recording, where the
    // average does not.
    const bool base_known = a.base_fps > 0.0 && b.base_fps > 0.0;
    const double ra = base_known ? a.base_fps : a.fps;
    const double rb = base_known ? b.base_fps : b.fps;
    if (!same_rate(ra, rb)) {
        return model::message(Msg::part_rate, {rate_text(rb), rate_text(ra)});
    }
    if (a.codec != b.codec) {
        return model::message(Msg::part_codec, {b.codec, a.codec});
    }
    if (first.audio.size() != part.audio.size()) {
        return model::message(Msg::part_audio, {std::to_string(part.audio.size()),
                                                std::to_string(first.audio.size())});
    }
    return {};
}

void refuse_irregular_files(const std::vector<fs::path>& files) {
    for (const auto& f : files) {
        std::error_code ec;
        const auto status = fs::status(f, ec);
        if (!ec && fs::exists(status) && !fs::is_regular_file(status) &&
            !fs::is_directory(status)) {
            throw Error(model::message(Msg::not_regular_file, {to_utf8(f)}),
                        ErrorKind::bad_recording);
        }
    }
}

void refuse_repeated_files(const std::vector<fs::path>& files) {
    if (files.size() < 2) {
        return;
    }
    std::vector<std::optional<RecordingFingerprint>> prints;
    for (const auto& f : files) {
        try {
            prints.push_back(fingerprint_of(f));
        } catch (const Error&) {
            prints.emplace_back();
        }
    }
    for (std::size_t j = 1; j < files.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            std::error_code ec;
            const bool same_file = fs::equivalent(files[i], files[j], ec) && !ec;
            // A copy has its own time; its size and content make it the same recording.
            const bool same_content = prints[i] && prints[j] &&
                                      prints[i]->size == prints[j]->size &&
                                      prints[i]->sample_hash == prints[j]->sample_hash;
            if (same_file || same_content) {
                throw Error(
                    model::message(Msg::part_repeated, {to_utf8(files[i]), to_utf8(files[j])}),
                    ErrorKind::bad_recording);
            }
        }
    }
}

Session inspect_session(const fs::path& ffprobe, const std::vector<fs::path>& files) {
    refuse_repeated_files(files);
    Session s;
    double offset = 0.0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const fs::path& file = files[k];
        const std::string name = to_utf8(file);
        RecordingFacts facts = probe_recording(ffprobe, file);
        auto warnings = check_recording(facts, name);
        if (k == 0) {
            s.facts = facts;
            s.warnings = std::move(warnings);
        } else if (const std::string why = part_mismatch(s.facts, facts); !why.empty()) {
            throw Error(model::message(Msg::part_differs, {name, to_utf8(files[0]), why}),
                        ErrorKind::bad_recording);
        }
        const double duration = part_length(facts);
        if (files.size() > 1 && !(duration > 0.0)) {
            // Without its length no later time can be placed in its file.
            throw Error(model::message(Msg::duration_unreadable, {name, "N/A"}),
                        ErrorKind::bad_recording);
        }
        s.parts.push_back({tools::path_arg(file), offset, duration});
        offset += duration;
    }
    if (files.size() == 1) {
        s.input = files[0];
    } else {
        s.facts.duration = offset;
    }
    return s;
}

Session open_session(const fs::path& ffprobe, const std::vector<fs::path>& files,
                     const fs::path& run_dir) {
    Session s = inspect_session(ffprobe, files);
    if (files.size() > 1) {
        s.input = run_dir / SESSION_LIST_NAME;
        tools::write_file_atomically(s.input, session_list_text(s.parts));
    }
    return s;
}

} // namespace velmora::pipeline
