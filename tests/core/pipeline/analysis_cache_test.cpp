// Stored analyses: found again for the same recording, picture, analyser and settings, and
// only then; found exactly as stored; never lost to pruning or to two jobs storing at once.
#include "core/pipeline/analysis_cache.h"

#include "core/hud/analyser_version.h"
#include "core/model/error.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

const AnalysisSettings SETTINGS{"oben",
                                12,
                                3,
                                2,
                                true,
                                "",
                                false,
                                "ffmpeg version 5.1.6",
                                "crop=420:160:0:0,fps=12,scale=1260:480:flags=area,format=gray"};

AnalysisSettings with_settings(std::string my_pos, int fps, int scale, int confirm, bool both,
                               std::string corner, bool fast,
                               std::string version = SETTINGS.ffmpeg_version,
                               std::string crop = SETTINGS.crop_filter, bool hwaccel = false) {
    return {std::move(my_pos),
            fps,
            scale,
            confirm,
            both,
            std::move(corner),
            fast,
            std::move(version),
            std::move(crop),
            hwaccel};
}

tools::VideoProps video_of(int w, int h, double fps, const std::string& codec) {
    tools::VideoProps v;
    v.known = true;
    v.w = w;
    v.h = h;
    v.fps = fps;
    v.base_fps = fps;
    v.codec = codec;
    return v;
}

const tools::VideoProps VIDEO = video_of(1920, 1080, 30.0, "h264");

std::optional<StoredAnalysis> find(const AnalysisCache& cache, const std::vector<fs::path>& files,
                                   const tools::VideoProps& video = VIDEO,
                                   const AnalysisSettings& settings = SETTINGS) {
    return cache.find(files, fingerprints_of(files), video, settings);
}

bool store(const AnalysisCache& cache, const std::vector<fs::path>& files,
           const StoredAnalysis& analysis) {
    return cache.store(files, fingerprints_of(files), VIDEO, SETTINGS, analysis);
}

// Events out of time order (as the analyser emits them) and payload keys out of alphabetical
// order: both must come back as they went in.
StoredAnalysis sample_analysis(double goal_t = 120.125) {
    StoredAnalysis a;
    a.events = {{83.25, "KICKOFF_1", {{"match", 1LL}}},
                {121.5, "GOAL", {{"side", "oben"}, {"match", 1LL}, {"after", "1:0"}}},
                {120.125, "GOAL_CAND", {{"side", "oben"}, {"frames", 2LL}, {"replay", false}}},
                {90.0, "HUD_OFF", {}}};
    a.goals = {{goal_t, "oben", "MY", 1, {-1, -1}, {-1, -1}},
               {100.0, "unten", "OPP", 2, {0, 0}, {0, 1}}};
    return a;
}

void write_bytes(const fs::path& path, std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) {
        c = static_cast<char>(gen());
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Overwrites `length` bytes at `at`, keeping the file's size and modification time.
void change_in_place(const fs::path& path, std::uintmax_t at, std::size_t length, char with) {
    const auto before = fs::last_write_time(path);
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(at));
        const std::string bytes(length, with);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::last_write_time(path, before);
}

std::string bytes_at(const fs::path& path, std::uintmax_t at, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::string out(length, '\0');
    in.read(out.data(), static_cast<std::streamsize>(length));
    return out;
}

TEST(AnalysisCache, FoundForTheSameRecordingPictureAndSettingsOnly) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    write_bytes(recording, (3 << 20) + 5, 1);
    const AnalysisCache cache(dir.path() / "analyses");
    const StoredAnalysis analysis = sample_analysis();

    EXPECT_FALSE(find(cache, {recording})); // nothing stored yet
    ASSERT_TRUE(store(cache, {recording}, analysis));
    const auto found = find(cache, {recording});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->events, analysis.events); // in their order, payload keys in theirs
    EXPECT_EQ(found->goals, analysis.goals);

    // Any setting of the analysis changed: not found.
    for (const auto& other :
         {with_settings("unten", 12, 3, 2, true, "", false),
          with_settings("oben", 10, 3, 2, true, "", false),
          with_settings("oben", 12, 2, 2, true, "", false),
          with_settings("oben", 12, 3, 3, true, "", false),
          with_settings("oben", 12, 3, 2, false, "", false),
          with_settings("oben", 12, 3, 2, true, "560x213", false),
          with_settings("oben", 12, 3, 2, true, "", true),
          // another ffmpeg, or another crop, may give other frames
          with_settings("oben", 12, 3, 2, true, "", false, "ffmpeg version 6.0"),
          with_settings("oben", 12, 3, 2, true, "", false, SETTINGS.ffmpeg_version,
                        "crop=560:213:0:0,fps=12,scale=1260:480:flags=area,"
                        "format=gray"),
          // decoded on a graphics card
          with_settings("oben", 12, 3, 2, true, "", false, SETTINGS.ffmpeg_version,
                        SETTINGS.crop_filter, true)}) {
        EXPECT_FALSE(find(cache, {recording}, VIDEO, other)) << other.my_pos << other.analysis_fps;
    }
    // The same bytes probed as another picture: not found.
    for (const auto& other :
         {video_of(1280, 1080, 30.0, "h264"), video_of(1920, 720, 30.0, "h264"),
          video_of(1920, 1080, 29.97, "h264"), video_of(1920, 1080, 30.0, "hevc")}) {
        EXPECT_FALSE(find(cache, {recording}, other))
            << other.w << "x" << other.h << " " << other.fps << " " << other.codec;
    }
    EXPECT_THROW(fingerprints_of({recording, dir.path() / "missing.mp4"}), Error);
}

// A file changed with its size and modification time kept (a tag editor, a tool that fixes
// the stream in place) is another recording, wherever the change lies: in the first or last
// mebibyte or anywhere between, also between two of the samples.
TEST(AnalysisCache, AChangeAnywhereInTheFileIsAnotherRecording) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    constexpr std::uintmax_t SIZE = 16 << 20;
    constexpr std::size_t STRETCH = 256 << 10;
    write_bytes(recording, SIZE, 2);
    const AnalysisCache cache(dir.path() / "analyses");
    ASSERT_TRUE(store(cache, {recording}, sample_analysis()));

    const struct {
        const char* where;
        std::uintmax_t at;
        std::size_t length;
    } cases[] = {
        {"first bytes", 0, 2},
        {"first mebibyte", 700 << 10, 2},
        {"a quarter in", SIZE / 4, STRETCH},
        {"the middle", SIZE / 2 - STRETCH / 2, STRETCH},
        {"just past the middle", SIZE / 2 + SIZE / 100, STRETCH},
        {"three quarters in", SIZE * 3 / 4 - 12345, STRETCH},
        // 46 KB zeroed between two of the 64 samples, which lie about 210 KB apart.
        {"between two samples", (1 << 20) + (SIZE - (2 << 20) - (64 << 10)) * 10 / 63 + (80 << 10),
         46 << 10},
        {"last bytes", SIZE - 2, 2},
    };
    for (const auto& c : cases) {
        const std::string original = bytes_at(recording, c.at, c.length);
        change_in_place(recording, c.at, c.length, 'E');
        EXPECT_FALSE(find(cache, {recording})) << c.where;
        // Put back as it was, the stored analysis is its own again.
        {
            const auto before = fs::last_write_time(recording);
            std::fstream f(recording, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(c.at));
            f.write(original.data(), static_cast<std::streamsize>(original.size()));
            f.close();
            fs::last_write_time(recording, before);
        }
        EXPECT_TRUE(find(cache, {recording})) << c.where;
    }

    // A small file is hashed whole: one byte anywhere counts.
    const fs::path small = dir.path() / "small.mp4";
    write_bytes(small, 3 << 20, 3);
    ASSERT_TRUE(store(cache, {small}, sample_analysis()));
    change_in_place(small, (3 << 20) / 2 + 7, 1, 'E');
    EXPECT_FALSE(find(cache, {small}));
}

// A recording still being written when its analysis began: the analysis may have seen only
// part of it, so it is stored neither under the files as they were nor as they are.
TEST(AnalysisCache, ARecordingThatChangedDuringItsAnalysisIsNotStored) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    write_bytes(recording, 3 << 20, 8);
    const AnalysisCache cache(dir.path() / "analyses");
    const auto analysed = fingerprints_of({recording});
    std::ofstream(recording, std::ios::binary | std::ios::app) << std::string(1 << 20, 'n');
    EXPECT_FALSE(cache.store({recording}, analysed, VIDEO, SETTINGS, sample_analysis()));
    EXPECT_FALSE(cache.find({recording}, analysed, VIDEO, SETTINGS));
    EXPECT_FALSE(find(cache, {recording}));
}

TEST(AnalysisCache, ASessionInSeveralFilesIsKeyedOnTheWholeList) {
    const testing::TempDir dir("velmora-cache");
    std::vector<fs::path> parts;
    for (const char* name : {"part1.mkv", "part2.mkv", "part3.mkv"}) {
        parts.push_back(dir.path() / name);
        std::ofstream(parts.back(), std::ios::binary) << std::string(1000, name[4]);
    }
    StoredAnalysis analysis;
    analysis.goals = {{1520.5, "oben", "MY", 1, {-1, -1}, {-1, -1}}};
    const AnalysisCache cache(dir.path() / "analyses");
    ASSERT_TRUE(store(cache, parts, analysis));
    ASSERT_TRUE(find(cache, parts));
    EXPECT_EQ(find(cache, parts)->goals, analysis.goals);
    // Another order, a file left out, or one file alone is another recording.
    for (const auto& other :
         {std::vector<fs::path>{parts[1], parts[0], parts[2]},
          std::vector<fs::path>{parts[0], parts[1]}, std::vector<fs::path>{parts[0]}}) {
        EXPECT_FALSE(find(cache, other)) << other.size();
    }
    std::ofstream(parts[2], std::ios::binary | std::ios::app) << "more";
    EXPECT_FALSE(find(cache, parts));
}

// A file of another analyser version, another layout (the one stored before the key held the
// version), or damaged in any way is simply no stored analysis: never a crash, never a
// half-read or misread analysis.
TEST(AnalysisCache, FilesOfOtherVersionsOrDamagedOnesAreNotTaken) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    write_bytes(recording, 5000, 4);
    const AnalysisCache cache(dir.path() / "analyses");
    ASSERT_TRUE(store(cache, {recording}, sample_analysis()));
    const fs::path file = cache.file_for({fingerprint_of(recording)});
    const std::string good = testing::read_file(file);
    const json stored = json::parse(good);

    using Edit = std::function<void(json&)>;
    const struct {
        const char* what;
        Edit edit;
    } edits[] = {
        {"an older analyser",
         [](json& j) { j["analysis_cache"]["analyser_version"] = hud::ANALYSER_VERSION - 1; }},
        {"a newer analyser",
         [](json& j) { j["analysis_cache"]["analyser_version"] = hud::ANALYSER_VERSION + 1; }},
        {"another layout", [](json& j) { j["analysis_cache"]["format"] = 1; }},
        {"the layout before versions",
         [](json& j) {
             json& k = j["analysis_cache"];
             const json part = k["parts"][0];
             json old = {{"size", part["size"]},
                         {"modified_ns", part["modified_ns"]},
                         {"head_tail_hash", part["sample_hash"]}};
             for (const char* key :
                  {"my_pos", "analysis_fps", "scale", "confirm_frames", "include_opponent_goals"}) {
                 old[key] = k[key];
             }
             k = old;
         }},
        {"no key", [](json& j) { j.erase("analysis_cache"); }},
        {"events not a list", [](json& j) { j["events"] = json::object(); }},
        {"no goals", [](json& j) { j.erase("goals"); }},
        {"a goal without side", [](json& j) { j["goals"][0].erase("side"); }},
        {"a match past int", [](json& j) { j["goals"][0]["match"] = 4294967297LL; }},
        {"a score of three",
         [](json& j) {
             j["goals"][1]["after"] = json::array({0, 1, 2});
         }},
        {"a time as text", [](json& j) { j["events"][0]["t"] = "83.25"; }},
        {"a payload decimal", [](json& j) { j["events"][1]["payload"]["match"] = 1.5; }},
        {"a payload list", [](json& j) { j["events"][1]["payload"]["match"] = json::array(); }},
        {"a payload past long long",
         [](json& j) { j["events"][0]["payload"]["match"] = 18446744073709551615ULL; }},
        // Whole and valid, but far beyond any analysis: not read at all.
        {"beyond the cap",
         [](json& j) { j["pad"] = std::string(AnalysisCache::MAX_STORED_BYTES, ' '); }},
    };
    for (const auto& e : edits) {
        json edited = stored;
        e.edit(edited);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << edited.dump(2);
        EXPECT_FALSE(find(cache, {recording})) << e.what;
    }
    for (const std::string& text : {std::string(), std::string("[]"), std::string("null"),
                                    good.substr(0, good.size() / 2), std::string("\xff\xfe{")}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        EXPECT_FALSE(find(cache, {recording})) << text;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
    EXPECT_TRUE(find(cache, {recording})); // the edits were the reason
}

// What cannot come back exactly is not stored: a later job would write another events file.
TEST(AnalysisCache, AnAnalysisThatCannotComeBackExactlyIsNotStored) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    write_bytes(recording, 5000, 5);
    const AnalysisCache cache(dir.path() / "analyses");
    for (const double t :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        StoredAnalysis a = sample_analysis(t);
        EXPECT_FALSE(store(cache, {recording}, a)) << t;
    }
    StoredAnalysis broken_text = sample_analysis();
    broken_text.events[0].payload.set("tag", std::string("V\xff"));
    EXPECT_FALSE(store(cache, {recording}, broken_text));
    EXPECT_FALSE(find(cache, {recording}));
    EXPECT_FALSE(fs::exists(cache.file_for({fingerprint_of(recording)})));
}

// Entries that are no stored analysis, or cannot be looked at, lie among more files than the
// store keeps: the oldest files still go, and the odd entries are left as they are.
TEST(AnalysisCache, PruningPassesOverEntriesItCannotUse) {
    const testing::TempDir dir("velmora-cache");
    const fs::path folder = dir.path() / "analyses";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    constexpr std::size_t EXTRA = 12;
    std::vector<fs::path> stored;
    for (std::size_t i = 0; i < AnalysisCache::MAX_FILES + EXTRA; ++i) {
        stored.push_back(folder / ("stored-" + std::to_string(i) + ".json"));
        std::ofstream(stored.back()) << "{}";
        // Oldest first, all older than what is stored below.
        fs::last_write_time(stored.back(),
                            now - std::chrono::hours(1000) + std::chrono::minutes(i));
    }
    // A folder, a dangling link, a link to itself, a named pipe and a link to a stored file,
    // named like stored files, and a temporary file of a store in progress.
    fs::create_directories(folder / "a folder.json" / "inside");
    fs::create_symlink(folder / "nowhere", folder / "dangling.json");
    fs::create_symlink(folder / "loop.json", folder / "loop.json");
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    fs::create_symlink(stored.front(), folder / "link.json");
    std::ofstream(folder / "x.json.part-1-1") << "{";
    const std::vector<fs::path> odd = {folder / "a folder.json", folder / "dangling.json",
                                       folder / "loop.json",     folder / "pipe.json",
                                       folder / "link.json",     folder / "x.json.part-1-1"};

    const fs::path recording = dir.path() / "session.mp4";
    write_bytes(recording, 5000, 6);
    const AnalysisCache cache(folder);
    ASSERT_TRUE(store(cache, {recording}, sample_analysis()));

    // The store's new file and the newest of the others make up the whole store.
    EXPECT_TRUE(find(cache, {recording}));
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(fs::exists(stored[i]), i > EXTRA) << stored[i];
    }
    for (const auto& entry : odd) {
        std::error_code ec;
        EXPECT_TRUE(fs::symlink_status(entry, ec).type() != fs::file_type::not_found) << entry;
    }
}

// Jobs on the same recording that store at the same time (two windows, the CLI beside the
// window) leave one whole file, one of theirs, and readers meanwhile see one whole analysis
// or none.
TEST(AnalysisCache, StoresAtTheSameTimeLeaveOneWholeAnalysis) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    write_bytes(recording, 5000, 7);
    const AnalysisCache cache(dir.path() / "analyses");
    constexpr int WRITERS = 6;
    constexpr int ROUNDS = 60;
    std::vector<StoredAnalysis> analyses;
    for (int w = 0; w < WRITERS; ++w) {
        StoredAnalysis a = sample_analysis(200.0 + w);
        // Long, so that writes overlap, and of different lengths, so that an interleaved or
        // cut write could not pass for one.
        for (int k = 0; k < 400 * (w + 1); ++k) {
            a.events.push_back({300.0 + k, "HUD_ON", {{"match", static_cast<long long>(w)}}});
        }
        analyses.push_back(std::move(a));
    }
    const auto is_one_of_them = [&](const StoredAnalysis& found) {
        return std::any_of(analyses.begin(), analyses.end(), [&](const StoredAnalysis& a) {
            return a.events == found.events && a.goals == found.goals;
        });
    };

    std::atomic<int> failed_stores{0};
    std::atomic<int> foreign_reads{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            for (int r = 0; r < ROUNDS; ++r) {
                if (!store(cache, {recording}, analyses[w])) {
                    ++failed_stores;
                }
            }
        });
    }
    std::thread reader([&] {
        while (writing) {
            if (const auto found = find(cache, {recording}); found && !is_one_of_them(*found)) {
                ++foreign_reads;
            }
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    writing = false;
    reader.join();

    EXPECT_EQ(failed_stores, 0);
    EXPECT_EQ(foreign_reads, 0);
    const fs::path file = cache.file_for({fingerprint_of(recording)});
    EXPECT_NO_THROW(json::parse(testing::read_file(file)));
    const auto found = find(cache, {recording});
    ASSERT_TRUE(found);
    EXPECT_TRUE(is_one_of_them(*found));
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir.path() / "analyses")) {
        left.push_back(e.path());
    }
    EXPECT_EQ(left, std::vector<fs::path>{file}); // no temporary file left behind
}

} // namespace
} // namespace velmora::pipeline
