// HUD-crop videos rendered by velmora-synth from scenarios, with their ground truth, and the
// small helpers the analyser tests read events with.
#pragma once

#include "core/model/events.h"
#include "synth/timeline.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hud::testing {

struct SynthCrop {
    std::filesystem::path video;
    synth::Timeline truth;
};

// Renders the scenario (JSON text) as the crop stage would see it, at a low analysis frame
// rate and scale so that tests stay fast.
SynthCrop render_crop(const std::string& scenario_json, const std::filesystem::path& dir,
                      int fps = 6, int scale = 1, const std::string& name = "crop.mp4");

// The first `seconds` of a video, re-encoded (grey H.264).
std::filesystem::path cut_video(const std::filesystem::path& in, const std::filesystem::path& out,
                                double seconds);

// Events of the given types, in emission order.
std::vector<model::Event> of_types(const std::vector<model::Event>& events,
                                   std::initializer_list<std::string_view> types);
// The timeline's own events: HUD state and match phases.
std::vector<model::Event> timeline_events(const std::vector<model::Event>& events);

// Payload values, for readable expectations.
long long int_of(const model::Event& e, std::string_view key);
std::string text_of(const model::Event& e, std::string_view key);

// Seconds of a truth frame index.
inline double secs(const synth::Timeline& truth, long long frame) {
    return truth.time_of(frame);
}

} // namespace velmora::hud::testing
