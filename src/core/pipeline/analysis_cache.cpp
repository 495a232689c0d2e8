#include "core/pipeline/analysis_cache.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/events_file.h"
#include "core/pipeline/events_reader.h"
#include "core/tools/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;
constexpr std::streamoff EDGE_BYTES = 1 << 20; // hashed at each end of the recording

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

json part_json(const RecordingFingerprint& fp) {
    // Whole numbers as texts: JSON readers differ on the largest ones.
    return json{{"size", std::to_string(fp.size)},
                {"modified_ns", std::to_string(fp.modified_ns)},
                {"head_tail_hash", hex(fp.head_tail_hash)}};
}

// One recording keeps the form that earlier versions stored, so their analyses still count.
json fingerprint_json(const std::vector<RecordingFingerprint>& fps, const AnalysisSettings& s) {
    json j;
    if (fps.size() == 1) {
        j = part_json(fps[0]);
    } else {
        json parts = json::array();
        for (const auto& fp : fps) {
            parts.push_back(part_json(fp));
        }
        j["parts"] = std::move(parts);
    }
    j["my_pos"] = s.my_pos;
    j["analysis_fps"] = s.analysis_fps;
    j["scale"] = s.scale;
    j["confirm_frames"] = s.confirm_frames;
    j["include_opponent_goals"] = s.include_opponent_goals;
    if (!s.corner.empty()) {
        j["corner"] = s.corner;
    }
    if (s.fast) {
        j["fast"] = true;
    }
    return j;
}

std::vector<RecordingFingerprint> fingerprints_of(const std::vector<fs::path>& files) {
    std::vector<RecordingFingerprint> fps;
    for (const auto& f : files) {
        fps.push_back(fingerprint_of(f));
    }
    return fps;
}

constexpr const char* KEY = "analysis_cache";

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
    const auto hash_from = [&](std::streamoff at) {
        in.clear();
        in.seekg(at);
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        h = fnv1a(h, buf.data(), static_cast<std::size_t>(in.gcount()));
    };
    const auto size = static_cast<std::streamoff>(fp.size);
    hash_from(0);
    if (size > EDGE_BYTES) {
        hash_from(std::max<std::streamoff>(EDGE_BYTES, size - EDGE_BYTES));
    }
    fp.head_tail_hash = h;
    return fp;
}

AnalysisCache::AnalysisCache(fs::path folder) : folder_(std::move(folder)) {}

fs::path AnalysisCache::file_for(const std::vector<RecordingFingerprint>& fps) const {
    std::uint64_t h = 0;
    for (const auto& fp : fps) {
        h ^= fp.head_tail_hash; // one recording: its own hash, as before
        const std::string key = std::to_string(fp.size) + "/" + std::to_string(fp.modified_ns);
        h = fnv1a(h, key.data(), key.size());
    }
    return folder_ / (hex(h) + ".json");
}

std::optional<StoredAnalysis> AnalysisCache::find(const std::vector<fs::path>& recording,
                                                  const AnalysisSettings& settings) const {
    try {
        const auto fp = fingerprints_of(recording);
        const fs::path file = file_for(fp);
        const auto text = tools::read_file_bytes(file);
        if (!text) {
            return std::nullopt;
        }
        const json stored = json::parse(*text);
        if (!stored.contains(KEY) || stored[KEY] != fingerprint_json(fp, settings)) {
            return std::nullopt; // another recording under the same name, or other settings
        }
        auto read = parse_events_file(*text, to_utf8(file));
        return StoredAnalysis{std::move(read.events), std::move(read.goals)};
    } catch (const std::exception&) {
        return std::nullopt; // unreadable or damaged: analyse afresh
    }
}

bool AnalysisCache::store(const std::vector<fs::path>& recording, const AnalysisSettings& settings,
                          const StoredAnalysis& analysis) const {
    try {
        const auto fp = fingerprints_of(recording);
        EventsMeta meta;
        meta.input = to_utf8(recording.at(0));
        meta.my_pos = settings.my_pos;
        meta.analysis_fps = settings.analysis_fps;
        meta.scale = settings.scale;
        meta.include_opponent_goals = settings.include_opponent_goals;
        json doc = json::parse(events_json_text(meta, analysis.events, analysis.goals));
        doc[KEY] = fingerprint_json(fp, settings);
        fs::create_directories(folder_);
        tools::write_file_atomically(file_for(fp), doc.dump(2, ' ', false));
        prune();
        return true;
    } catch (const std::exception&) {
        return false; // the job has its analysis; only the next one will not
    }
}

void AnalysisCache::prune() const {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") {
            files.emplace_back(fs::last_write_time(it->path(), ec), it->path());
        }
    }
    if (files.size() <= MAX_FILES) {
        return;
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i + MAX_FILES < files.size(); ++i) {
        fs::remove(files[i].second, ec);
    }
}

} // namespace velmora::pipeline
