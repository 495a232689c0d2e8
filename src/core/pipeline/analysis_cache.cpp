#include "core/pipeline/analysis_cache.h"

#include "core/hud/analyser_version.h"
#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/events_file.h"
#include "core/tools/atomic_file.h"
#include "core/tools/file_hash.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Raised when the stored file's layout changes, so that files of another layout never match.
constexpr int FORMAT = 3;

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;
constexpr std::uintmax_t EDGE_BYTES = 1 << 20; // hashed whole at each end of the recording
constexpr std::uintmax_t SAMPLE_BYTES = 64 << 10;
constexpr std::uintmax_t SAMPLES = 64; // spread evenly between the ends
constexpr std::uintmax_t WHOLE_BELOW = 2 * EDGE_BYTES + SAMPLES * SAMPLE_BYTES;

std::uint64_t fnv1a(std::uint64_t h, const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= FNV_PRIME;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// The stretches of a file of `size` bytes that its fingerprint hashes, as (offset, length).
std::vector<std::pair<std::uintmax_t, std::uintmax_t>> sampled_stretches(std::uintmax_t size) {
    if (size <= WHOLE_BELOW) {
        return {{0, size}};
    }
    std::vector<std::pair<std::uintmax_t, std::uintmax_t>> out{{0, EDGE_BYTES}};
    const std::uintmax_t span = size - 2 * EDGE_BYTES - SAMPLE_BYTES;
    for (std::uintmax_t i = 0; i < SAMPLES; ++i) {
        out.emplace_back(EDGE_BYTES + span * i / (SAMPLES - 1), SAMPLE_BYTES);
    }
    out.emplace_back(size - EDGE_BYTES, EDGE_BYTES);
    return out;
}

json part_json(const RecordingFingerprint& fp) {
    // Whole numbers as texts: JSON readers differ on the largest ones.
    json j{{"size", std::to_string(fp.size)},
           {"modified_ns", std::to_string(fp.modified_ns)},
           {"sample_hash", hex(fp.sample_hash)}};
    if (!fp.content_hash.empty()) {
        j["content_hash"] = fp.content_hash;
    }
    return j;
}

bool have_content_hashes(const std::vector<RecordingFingerprint>& fps) {
    return std::all_of(fps.begin(), fps.end(),
                       [](const RecordingFingerprint& fp) { return !fp.content_hash.empty(); });
}

// The key without the content hashes: what the quick fingerprints can tell.
json without_content_hashes(json key) {
    if (key.is_object() && key.contains("parts") && key["parts"].is_array()) {
        for (json& part : key["parts"]) {
            if (part.is_object()) {
                part.erase("content_hash");
            }
        }
    }
    return key;
}

// Everything a stored analysis must agree with to be taken, in a fixed order.
json key_json(const std::vector<RecordingFingerprint>& fps, const tools::VideoProps& video,
              const AnalysisSettings& s) {
    json parts = json::array();
    for (const auto& fp : fps) {
        parts.push_back(part_json(fp));
    }
    json j;
    j["format"] = FORMAT;
    j["analyser_version"] = hud::ANALYSER_VERSION;
    j["parts"] = std::move(parts);
    j["video"] = json{{"width", video.w},
                      {"height", video.h},
                      {"fps", model::dec(video.fps, 6)},
                      {"codec", video.codec}};
    j["my_pos"] = s.my_pos;
    j["analysis_fps"] = s.analysis_fps;
    j["scale"] = s.scale;
    j["confirm_frames"] = s.confirm_frames;
    j["include_opponent_goals"] = s.include_opponent_goals;
    j["corner"] = s.corner;
    j["fast"] = s.fast;
    j["ffmpeg_version"] = s.ffmpeg_version;
    j["crop_filter"] = s.crop_filter;
    // The job decodes without the loop filter; older versions' analyses were made with it.
    j["loop_filter"] = "skipped";
    j["hwaccel"] = s.hwaccel ? "auto" : "none";
    return j;
}

constexpr const char* KEY = "analysis_cache";

// Reading back is strict and keeps every order, unlike the events file's reader (which sorts
// and fills in what a hand-edited file leaves out): anything unexpected throws.
[[noreturn]] void damaged() {
    throw std::runtime_error("stored analysis damaged");
}

const json& member(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (!obj.is_object() || it == obj.end()) {
        damaged();
    }
    return *it;
}

const json& array_member(const json& obj, const char* key) {
    const json& a = member(obj, key);
    if (!a.is_array()) {
        damaged();
    }
    return a;
}

double number(const json& v) {
    if (!v.is_number()) {
        damaged();
    }
    return v.get<double>();
}

// A whole number that fits T; the library would silently wrap one that does not.
template <class T> T whole(const json& v) {
    const bool fits =
        v.is_number_unsigned()
            ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
            : v.is_number_integer() && v.get<long long>() >= std::numeric_limits<T>::min() &&
                  v.get<long long>() <= std::numeric_limits<T>::max();
    if (!fits) {
        damaged();
    }
    return v.get<T>();
}

std::string text(const json& v) {
    if (!v.is_string()) {
        damaged();
    }
    return v.get<std::string>();
}

model::ScorePair score(const json& v) {
    if (!v.is_array() || v.size() != 2) {
        damaged();
    }
    return {whole<int>(v[0]), whole<int>(v[1])};
}

StoredAnalysis read_stored(const json& doc) {
    StoredAnalysis out;
    for (const json& e : array_member(doc, "events")) {
        model::Event event;
        event.t = number(member(e, "t"));
        event.type = text(member(e, "type"));
        const json& payload = member(e, "payload");
        if (!payload.is_object()) {
            damaged();
        }
        for (const auto& [key, value] : payload.items()) {
            if (value.is_boolean()) {
                event.payload.set(key, value.get<bool>());
            } else if (value.is_number_integer()) {
                event.payload.set(key, whole<long long>(value));
            } else {
                event.payload.set(key, text(value));
            }
        }
        out.events.push_back(std::move(event));
    }
    for (const json& g : array_member(doc, "goals")) {
        model::GoalEvent goal;
        goal.t = number(member(g, "t"));
        goal.side = text(member(g, "side"));
        goal.team = text(member(g, "team"));
        goal.match = whole<int>(member(g, "match"));
        goal.before = score(member(g, "before"));
        goal.after = score(member(g, "after"));
        out.goals.push_back(std::move(goal));
    }
    return out;
}

} // namespace

RecordingFingerprint fingerprint_of(const fs::path& recording) {
    RecordingFingerprint fp;
    std::error_code ec;
    fp.size = fs::file_size(recording, ec);
    const auto modified = fs::last_write_time(recording, ec);
    std::ifstream in(recording, std::ios::binary);
    if (ec || !in) {
        throw Error(model::message(model::Msg::cannot_read, {to_utf8(recording)}));
    }
    fp.modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    std::vector<char> buf(static_cast<std::size_t>(EDGE_BYTES));
    std::uint64_t h = FNV_OFFSET;
    for (auto [at, length] : sampled_stretches(fp.size)) {
        in.seekg(static_cast<std::streamoff>(at));
        while (length > 0) {
            const auto n =
                static_cast<std::streamsize>(std::min<std::uintmax_t>(length, buf.size()));
            // A file that is shorter than it said is being written: no fingerprint yet.
            if (!in.read(buf.data(), n)) {
                throw Error(model::message(model::Msg::cannot_read, {to_utf8(recording)}));
            }
            h = fnv1a(h, buf.data(), static_cast<std::size_t>(n));
            length -= static_cast<std::uintmax_t>(n);
        }
    }
    fp.sample_hash = h;
    return fp;
}

std::vector<RecordingFingerprint> fingerprints_of(const std::vector<fs::path>& files) {
    std::vector<RecordingFingerprint> fps;
    for (const auto& f : files) {
        fps.push_back(fingerprint_of(f));
    }
    return fps;
}

std::vector<RecordingFingerprint> with_content_hashes(const std::vector<fs::path>& files,
                                                      std::vector<RecordingFingerprint> fps,
                                                      const std::atomic<bool>* stop) {
    for (std::size_t i = 0; i < fps.size() && i < files.size(); ++i) {
        if (fps[i].content_hash.empty()) {
            fps[i].content_hash = tools::whole_file_hash(files[i], stop);
        }
    }
    return fps;
}

AnalysisCache::AnalysisCache(fs::path folder) : folder_(std::move(folder)) {}

fs::path AnalysisCache::file_for(const std::vector<RecordingFingerprint>& fps) const {
    std::uint64_t h = FNV_OFFSET;
    for (const auto& fp : fps) {
        const std::string key = std::to_string(fp.size) + "/" + std::to_string(fp.modified_ns) +
                                "/" + hex(fp.sample_hash) + ";";
        h = fnv1a(h, key.data(), key.size());
    }
    return folder_ / (hex(h) + ".json");
}

std::optional<StoredAnalysis>
AnalysisCache::find(const std::vector<fs::path>& files,
                    const std::vector<RecordingFingerprint>& recording,
                    const tools::VideoProps& video, const AnalysisSettings& settings,
                    std::vector<RecordingFingerprint>* hashed) const {
    try {
        const auto text = tools::read_file_bytes(file_for(recording), MAX_STORED_BYTES);
        if (!text) {
            return std::nullopt;
        }
        const json stored = json::parse(*text);
        const json& key = member(stored, KEY);
        if (without_content_hashes(key) !=
            without_content_hashes(key_json(recording, video, settings))) {
            return std::nullopt; // another recording under the same name, another version
        }
        // Only now is the whole of every file read: a change between the samples counts.
        std::vector<RecordingFingerprint> whole = recording;
        if (!have_content_hashes(whole)) {
            whole = with_content_hashes(files, std::move(whole));
            if (hashed != nullptr) {
                *hashed = whole;
            }
        }
        if (key != key_json(whole, video, settings)) {
            return std::nullopt;
        }
        return read_stored(stored);
    } catch (const std::exception&) {
        return std::nullopt; // unreadable or damaged: analyse afresh
    }
}

bool AnalysisCache::store(const std::vector<fs::path>& files,
                          const std::vector<RecordingFingerprint>& analysed,
                          const tools::VideoProps& video, const AnalysisSettings& settings,
                          const StoredAnalysis& analysis) const {
    try {
        const auto now = fingerprints_of(files);
        if (now.size() != analysed.size() ||
            !std::equal(now.begin(), now.end(), analysed.begin(),
                        [](const auto& a, const auto& b) { return a.same_samples(b); })) {
            return false; // changed while analysed (still being recorded): maybe not seen whole
        }
        const auto whole = with_content_hashes(files, analysed);
        EventsMeta meta;
        meta.input = to_utf8(files.at(0));
        meta.my_pos = settings.my_pos;
        meta.analysis_fps = settings.analysis_fps;
        meta.scale = settings.scale;
        meta.include_opponent_goals = settings.include_opponent_goals;
        json doc = json::parse(events_json_text(meta, analysis.events, analysis.goals));
        doc[KEY] = key_json(whole, video, settings);
        const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
        // What cannot be read back as it is (a time that is no number, a text that is no
        // UTF-8) is not stored: a reused analysis must write the events file a fresh one does.
        const StoredAnalysis back = read_stored(json::parse(text));
        if (back.events != analysis.events || back.goals != analysis.goals) {
            return false;
        }
        fs::create_directories(folder_);
        tools::write_file_atomically(file_for(whole), text);
        prune();
        return true;
    } catch (const std::exception&) {
        return false; // the job has its analysis; only the next one will not
    }
}

void AnalysisCache::prune() const {
    // Only the store's own files count: plain .json files. Whatever else lies there, or cannot
    // be looked at or removed, is passed over and never ends the pruning.
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        const fs::path& path = it->path();
        if (path.extension() != ".json" ||
            it->symlink_status(entry_ec).type() != fs::file_type::regular) {
            continue;
        }
        const auto modified = fs::last_write_time(path, entry_ec);
        if (!entry_ec) {
            files.emplace_back(modified, path);
        }
    }
    if (files.size() <= MAX_FILES) {
        return;
    }
    std::sort(files.begin(), files.end());
    std::size_t excess = files.size() - MAX_FILES;
    for (std::size_t i = 0; i < files.size() && excess > 0; ++i) {
        std::error_code remove_ec;
        fs::remove(files[i].second, remove_ec);
        if (!remove_ec) {
            --excess; // gone, by us or by a job pruning at the same time
        }
    }
}

} // namespace velmora::pipeline
