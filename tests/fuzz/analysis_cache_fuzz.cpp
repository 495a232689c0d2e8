// A stored analysis as the next job finds it in the cache folder, whatever a crash, a full disk
// or a hand left in it: the store reads it or passes it over, never fails the job, and what it
// takes it stores and finds again unchanged.
//
// The recording and its modification time are fixed, so that the seed inputs carry the right
// fingerprint and the fuzzer gets past it into the analysis.
#include "core/pipeline/analysis_cache.h"
#include "fuzz_check.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace velmora;
using velmora::fuzz::check;
namespace fs = std::filesystem;

namespace {

struct Setup {
    fs::path dir;
    fs::path recording;
    pipeline::AnalysisSettings settings;
    tools::VideoProps video;
    std::vector<pipeline::RecordingFingerprint> fingerprints;
    fs::path stored; // where find() looks for this recording

    Setup() {
        dir = fs::temp_directory_path() / ("velmora-fuzz-cache-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "cache");
        recording = dir / "session.mp4";
        std::ofstream(recording, std::ios::binary) << "not a video, only its bytes count";
        // 2023-11-14 22:13:20 UTC
        const auto at = std::chrono::file_clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
        fs::last_write_time(recording, at);
        settings.my_pos = "unten";
        settings.analysis_fps = 12;
        settings.scale = 3;
        settings.confirm_frames = 3;
        video.known = true;
        video.w = 1920;
        video.h = 1080;
        video.fps = 30.0;
        video.base_fps = 30.0;
        video.codec = "h264";
        fingerprints = {pipeline::fingerprint_of(recording)};
        stored = cache().file_for(fingerprints);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    pipeline::AnalysisCache cache() const { return pipeline::AnalysisCache(dir / "cache"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Setup setup;
    if (const char* seed = std::getenv("VELMORA_FUZZ_WRITE_SEED")) {
        // Makes a seed in the store's own form: `VELMORA_FUZZ_WRITE_SEED=out.json target x`.
        pipeline::StoredAnalysis a;
        a.events = {{0.0, "HUD_OFF", {}},
                    {83.5, "KICKOFF_1", {{"match", 1LL}}},
                    {900.0,
                     "NEW_MATCH_CONFIRMED",
                     {{"prev_match", 1LL},
                      {"reason", std::string("LONGOFF_TAGS")},
                      {"dist", std::string("0.125")},
                      {"reset", false}}}};
        a.goals = {{120.25, "unten", "MY", 1, {0, 0}, {1, 0}},
                   {300.5, "oben", "OPP", 1, {1, 0}, {1, 1}}};
        check(setup.cache().store({setup.recording}, setup.fingerprints, setup.video,
                                  setup.settings, a),
              "the seed is stored");
        fs::copy_file(setup.stored, seed, fs::copy_options::overwrite_existing);
        std::exit(0);
    }
    {
        // A new file rather than a truncated one: ext4 flushes a truncated file on close.
        std::error_code ec;
        std::filesystem::remove(setup.stored, ec);
        std::ofstream out(setup.stored, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto cache = setup.cache();
    const auto found =
        cache.find({setup.recording}, setup.fingerprints, setup.video, setup.settings);
    if (!found) {
        return 0;
    }
    check(cache.store({setup.recording}, setup.fingerprints, setup.video, setup.settings, *found),
          "a found analysis is stored");
    const auto again =
        cache.find({setup.recording}, setup.fingerprints, setup.video, setup.settings);
    check(again.has_value(), "a stored analysis is found");
    check(again->goals == found->goals, "goals come back through the store");
    check(again->events == found->events, "events come back through the store");
    return 0;
}
