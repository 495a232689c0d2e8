// Stored analyses are taken only under the analyser version that made them. This test keeps
// the events of a fixture per version, so that a change to what the analyser finds cannot go
// in without a new version number.
#include "core/hud/analyser.h"
#include "core/hud/analyser_version.h"
#include "core/hud/frame_source.h"
#include "core/model/hud_rect.h"

#include "synth/renderer.h"
#include "synth/scenario.h"
#include "synth/timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace velmora::hud {
namespace {

// The events hash of FIXTURE under each analyser version. A version's line never changes;
// a new version adds one.
const std::map<int, std::string> EVENTS_HASH = {
    {1, "282bc6618a21456e"},
    {2, "510403f79e2c9387"},
    {3, "c34d95bfc7d14cd1"},
    {4, "c34d95bfc7d14cd1"}, // the fixture's panel is opaque: its events are those of 3
};

// Two matches with the user's team changing rows, goals of both teams, a goal followed by a
// replay, a short HUD gap and both breaks. Drawn at 6 frames per second, 281 seconds. Its
// first halves grew from 40 and 30 s to 75 s with version 2, when a match came to need a minute
// of display: version 1's line is of the shorter fixture.
const char* const FIXTURE = R"({
  "seed": 7, "lead_in_s": 4,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 75, "half_time_s": 22, "second_half_s": 30, "menu_after_s": 25,
      "goals": [{"half": 1, "at_s": 12, "team": "MY"},
                {"half": 1, "at_s": 28, "team": "OPP", "hud": "replay", "replay_s": 4},
                {"half": 2, "at_s": 15, "team": "MY"}],
      "gaps": [{"half": 2, "at_s": 5, "length_s": 3}] },
    { "my_row": "unten", "tags": {"oben": "JUV", "unten": "VEL"},
      "first_half_s": 75, "half_time_s": 22, "second_half_s": 25, "menu_after_s": 3,
      "goals": [{"half": 2, "at_s": 10, "team": "MY"}] }
  ]
})";

constexpr int FPS = 6;

// The grey corner frames as the crop stage makes them, straight from the renderer: no
// encoder between, so the frames depend on nothing but the code.
class RenderedCorner : public FrameSource {
public:
    explicit RenderedCorner(const synth::Timeline& timeline)
        : timeline_(timeline),
          renderer_(timeline.scenario().seed, corner(), timeline.scenario().look) {}

    double fps() const override { return timeline_.fps(); }
    long long frame_count() const override { return timeline_.frame_count(); }
    cv::Size frame_size() const override { return corner().size(); }
    bool read(cv::Mat& frame) override {
        if (next_ >= frame_count()) {
            return false;
        }
        renderer_.render(timeline_.state(next_), bgr_);
        cv::Mat grey; // a fresh picture each time: the analyser may keep the last one
        cv::cvtColor(bgr_, grey, cv::COLOR_BGR2GRAY);
        renderer_.add_noise(grey, next_);
        frame = grey;
        ++next_;
        return true;
    }
    bool skip() override {
        if (next_ >= frame_count()) {
            return false;
        }
        ++next_;
        return true;
    }

private:
    static cv::Rect corner() {
        const auto r = model::HUD_CROP_ABS_1080P;
        return {r.x, r.y, r.w, r.h};
    }

    const synth::Timeline& timeline_;
    synth::Renderer renderer_;
    cv::Mat bgr_;
    long long next_ = 0;
};

// The events and goals in one text, every number in its shortest exact form.
std::string canonical_text(const HudAnalysis& r) {
    using json = nlohmann::ordered_json;
    json events = json::array();
    for (const auto& e : r.events) {
        json payload = json::object();
        for (const auto& [key, value] : e.payload) {
            std::visit([&, k = key](const auto& v) { payload[k] = v; }, value);
        }
        events.push_back({{"t", e.t}, {"type", e.type}, {"payload", std::move(payload)}});
    }
    json goals = json::array();
    for (const auto& g : r.goals) {
        goals.push_back({{"t", g.t},
                         {"side", g.side},
                         {"team", g.team},
                         {"match", g.match},
                         {"before", {g.before.first, g.before.second}},
                         {"after", {g.after.first, g.after.second}}});
    }
    return json{{"events", std::move(events)}, {"goals", std::move(goals)}}.dump();
}

std::string fnv1a_hex(const std::string& text) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const unsigned char c : text) {
        h = (h ^ c) * 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

TEST(AnalyserVersion, TheFixturesEventsAreThoseOfThisVersion) {
    const synth::Timeline timeline(synth::parse_scenario(FIXTURE), FPS);
    RenderedCorner frames(timeline);
    HudAnalysisParams params;
    params.my_pos = "oben";
    params.analysis_fps = FPS;
    params.confirm_frames = 2;
    params.include_opponent_goals = true; // as every job analyses
    const HudAnalysis r = analyze_hud_frames(frames, params);

    // The fixture reaches the parts of the analyser whose changes matter.
    std::set<std::string> types;
    for (const auto& e : r.events) {
        types.insert(e.type);
    }
    for (const char* type : {"GOAL", "GOAL_OPP", "KICKOFF_2", "FT", "TEAM_POS_SWITCH"}) {
        EXPECT_TRUE(types.count(type)) << type;
    }

    const std::string hash = fnv1a_hex(canonical_text(r));
    const auto it = EVENTS_HASH.find(ANALYSER_VERSION);
    ASSERT_NE(it, EVENTS_HASH.end())
        << "No events hash for ANALYSER_VERSION " << ANALYSER_VERSION << ": add {"
        << ANALYSER_VERSION << ", \"" << hash << "\"} to EVENTS_HASH.";
    EXPECT_EQ(hash, it->second)
        << "The analyser finds other events in the fixture than version " << ANALYSER_VERSION
        << " did, so analyses stored by that version would be reused as if still right. Raise "
           "hud::ANALYSER_VERSION to "
        << ANALYSER_VERSION + 1 << " in src/core/hud/analyser_version.h and add {"
        << ANALYSER_VERSION + 1 << ", \"" << hash << "\"} to EVENTS_HASH.";
}

} // namespace
} // namespace velmora::hud
