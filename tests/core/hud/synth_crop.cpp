/*
 * Produces test videos from scenarios and picks events and payload values out of analyser results.
 * render_crop keeps the timeline that drove the rendering, so a test can compare what the analyser
 * found with what was drawn. The readers return marker values instead of throwing, which turns a
 * missing key into a failed expectation.
 */
#include "synth_crop.h"

#include "support/media.h"
#include "synth/scenario.h"
#include "synth/video_writer.h"

#include <algorithm>
#include <cstdio>

namespace velmora::hud::testing {

SynthCrop render_crop(const std::string& scenario_json, const std::filesystem::path& dir, int fps,
                      int scale, const std::string& name) {
    synth::Timeline truth(synth::parse_scenario(scenario_json), fps);
    synth::EncodeOptions options;
    options.ffmpeg = velmora::testing::ffmpeg_path();
    const auto video = dir / name;
    synth::write_hud_crop_video(truth, scale, video, options);
    // The timeline is moved only now because the writer above still needs it.
    return {video, std::move(truth)};
}

std::filesystem::path cut_video(const std::filesystem::path& in, const std::filesystem::path& out,
                                double seconds) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", seconds);
    // The format filter works on decoded frames, so the cut has to be re-encoded; a stream copy
    // would not do.
    velmora::testing::run_ffmpeg({"-i", in.string(), "-t", t, "-vf", "format=gray", "-c:v",
                                  "libx264", "-preset", "ultrafast", "-crf", "18", out.string()});
    return out;
}

std::vector<model::Event> of_types(const std::vector<model::Event>& events,
                                   std::initializer_list<std::string_view> types) {
    std::vector<model::Event> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out), [&](const auto& e) {
        return std::find(types.begin(), types.end(), e.type) != types.end();
    });
    return out;
}

std::vector<model::Event> timeline_events(const std::vector<model::Event>& events) {
    return of_types(events, {"HUD_ON", "HUD_OFF", "MATCH_START", "KICKOFF_1", "HT_START",
                             "KICKOFF_2", "FT", "MATCH_END_CANDIDATE"});
}

// A missing key and a value of another type both give -999, so a test should not expect -999 as a
// real value.
long long int_of(const model::Event& e, std::string_view key) {
    const auto* v = e.payload.find(key);
    return v != nullptr && std::holds_alternative<long long>(*v) ? std::get<long long>(*v) : -999;
}

std::string text_of(const model::Event& e, std::string_view key) {
    const auto* v = e.payload.find(key);
    return v != nullptr && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v)
                                                                   : "<none>";
}

} // namespace velmora::hud::testing
