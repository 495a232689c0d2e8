/*
 * Turns a scenario written in seconds into frame-indexed segments, HUD intervals and ground truth,
 * then answers what a single frame shows. The constructor walks a cursor in seconds through
 * lead-in, halves, breaks and menus, and each stretch is rounded to frames as it is added. Play
 * segments also become HUD intervals, so both lists grow in time order, which the binary searches
 * rely on. Only when all intervals exist can a last pass settle on which frame each goal is first
 * seen. Afterwards the per-frame state and the JSON truth are read from these lists without
 * changing them.
 */
#include "synth/timeline.h"

#include "core/model/error.h"

#include <algorithm>
#include <cmath>

namespace velmora::synth {

namespace {

constexpr double CARD_S = 4.0;          // full-time card before the menus
constexpr double GAME_HALF_S = 45 * 60; // the HUD clock runs 45 game minutes per half

// Compares two yes/no answers: "OPP" with my_row "unten" gives false == false, so the opponent is
// in the top row. Any team but "MY" counts as the opponent, any row but "oben" as the lower one.
bool is_top(const MatchSpec& m, const std::string& team) {
    return (team == "MY") == (m.my_row == "oben");
}

} // namespace

std::string_view to_string(Scene scene) {
    switch (scene) {
    case Scene::Menu:
        return "menu";
    case Scene::KickoffScene:
        return "kickoff_scene";
    case Scene::Play:
        return "play";
    case Scene::FreeKick:
        return "free_kick";
    case Scene::Replay:
        return "replay";
    case Scene::Celebration:
        return "celebration";
    case Scene::HalfTimeCard:
        return "half_time";
    case Scene::FullTimeCard:
        return "full_time";
    }
    // Reached only by a value that is no enumerator, since each case returns.
    return "menu";
}

// Rounds to the nearest frame: 0.45 s at 15 fps is 6.75, so frame 7. Callers pass boundaries as
// absolute times, so rounding errors do not add up along the video.
long long Timeline::frame_at(double t) const {
    return std::llround(t * fps_);
}

// Frames run from begin up to, but not including, end. The half's bounds are stored even for a gap
// inside it, because state() derives the clock from them.
void Timeline::add_segment(double begin_s, double end_s, Scene scene, int match, int half,
                           double half_begin_s, double half_end_s) {
    Segment s;
    s.begin = frame_at(begin_s);
    s.end = frame_at(end_s);
    // Skipping an empty stretch leaves no hole, because its neighbours round the same second to
    // the same frame.
    if (s.end <= s.begin) {
        return; // too short for this frame rate
    }
    s.scene = scene;
    s.match = match;
    s.half = half;
    s.half_begin = frame_at(half_begin_s);
    s.half_end = frame_at(half_end_s);
    segments_.push_back(s);
    // If a gap inside a half rounds to nothing, the Play segments on both sides give two touching
    // intervals, and hud_alpha() stays at 1.0 across them.
    if (scene == Scene::Play) {
        hud_.push_back({s.begin, s.end});
    }
}

void Timeline::add_menu_segment(double begin_s, double end_s, Scene scene, int match,
                                MenuStretch stretch) {
    // add_segment() may drop the stretch. Without this comparison, back() would then mark the
    // segment before it as a menu.
    const std::size_t before = segments_.size();
    add_segment(begin_s, end_s, scene, match);
    if (segments_.size() > before && scenario_.look.corner_menu(stretch)) {
        Segment& seg = segments_.back();
        seg.corner_menu = true;
        // The still table sits in the middle of the stretch, as long as the stretch allows.
        const long long len = seg.end - seg.begin;
        const long long still = std::min(len, frame_at(scenario_.look.still_menu_s));
        // With 101 frames, 40 of them still, 30 come before the table and 31 after. A still_menu_s
        // of 0 gives an empty range, which no frame falls into.
        seg.still_begin = seg.begin + (len - still) / 2;
        seg.still_end = seg.still_begin + still;
        corner_menus_.push_back({seg.begin, seg.end, stretch, seg.still_begin, seg.still_end});
    }
}

// Works in two passes: gaps and goals first cut the half into segments, then each goal gets its
// truth record. `score` (0 top row, 1 lower row) is carried from the first half into the second,
// so the halves must be laid out in order. It counts in list order, so a half's goals have to be
// listed by time.
void Timeline::lay_out_half(const MatchSpec& m, int mi, int half, double kickoff_s, int score[2]) {
    const double len = half == 1 ? m.first_half_s : m.second_half_s;
    const double end_s = kickoff_s + len;
    struct Window {
        double begin;
        double end;
        Scene scene;
    };
    std::vector<Window> windows;
    for (const GapSpec& g : m.gaps) {
        if (g.half == half) {
            windows.push_back({kickoff_s + g.at_s, kickoff_s + g.at_s + g.length_s,
                               g.kind == GapKind::Replay ? Scene::Replay : Scene::FreeKick});
        }
    }
    for (const GoalSpec& g : m.goals) {
        if (g.half != half) {
            continue;
        }
        if (g.hud == GoalHud::Replay) {
            // Must match the hiding time in the goal pass below, or the truth would name another
            // gap than the one drawn. A goal at 60 s with a delay of 0.5 and off_s of 4 hides the
            // HUD from 60.5 to 64.5 s after kick-off.
            const double b = kickoff_s + g.at_s + g.hide_after_s.value_or(0.45);
            windows.push_back({b, b + g.off_s, Scene::Replay});
        } else if (g.hud == GoalHud::Hidden) {
            windows.push_back(
                {kickoff_s + g.at_s, kickoff_s + g.at_s + g.off_s, Scene::Celebration});
        }
    }
    // Gaps and goals come from separate lists, but the walk below needs one sequence ordered by
    // time.
    std::sort(windows.begin(), windows.end(),
              [](const Window& a, const Window& b) { return a.begin < b.begin; });
    // Fills the time between windows with Play. With kick-off at 10 s, a 300 s half and a 5 s gap
    // at 100 s, this gives Play 10-110, the gap 110-115 and Play 115-310. It relies on windows
    // that neither overlap nor run past the half.
    double cursor = kickoff_s;
    for (const Window& w : windows) {
        add_segment(cursor, w.begin, Scene::Play, mi, half, kickoff_s, end_s);
        add_segment(w.begin, w.end, w.scene, mi, half, kickoff_s, end_s);
        cursor = w.end;
    }
    add_segment(cursor, end_s, Scene::Play, mi, half, kickoff_s, end_s);

    for (const GoalSpec& g : m.goals) {
        if (g.half != half) {
            continue;
        }
        GoalTruth gt;
        gt.match = mi + 1;
        gt.half = half;
        const bool top = is_top(m, g.team);
        gt.row = top ? "oben" : "unten";
        gt.team = g.team;
        gt.hud = g.hud;
        // Counted before the copy, so the record holds the score after this goal.
        ++score[top ? 0 : 1];
        gt.score_oben = score[0];
        gt.score_unten = score[1];
        if (g.hud == GoalHud::Hidden) {
            gt.hud_off = frame_at(kickoff_s + g.at_s);
            gt.hud_on = frame_at(kickoff_s + g.at_s + g.off_s);
            // The digit changes in the middle of the gap: hidden at 10 s for 6 s, it changes at 13
            // s.
            gt.change_frame = frame_at(kickoff_s + g.at_s + g.off_s / 2.0);
        } else {
            gt.change_frame = frame_at(kickoff_s + g.at_s);
            if (g.hud == GoalHud::Replay) {
                const double b = kickoff_s + g.at_s + g.hide_after_s.value_or(0.45);
                gt.hud_off = frame_at(b);
                gt.hud_on = frame_at(b + g.off_s);
            }
        }
        goals_.push_back(gt);
    }
}

Timeline::Timeline(Scenario scenario, int fps) : scenario_(std::move(scenario)), fps_(fps) {
    if (fps_ < 1 || fps_ > 120) {
        throw Error("frame rate must be between 1 and 120");
    }
    if (scenario_.matches.empty()) {
        throw Error("scenario: matches: needs at least one match");
    }
    // At 30 fps this is 9 frames. At 1 fps 0.3 rounds to 0, and the minimum of one keeps a fade.
    fade_frames_ = std::max(1LL, std::llround(FADE_S * fps_));
    const auto& ms = scenario_.matches;

    // Lead-in: menus, then the first kick-off scene.
    double cursor = 0.0;
    {
        const double gap = scenario_.lead_in_s;
        // The scene cannot be longer than the lead-in: 5 s with a 3 s scene gives 2 s of menus,
        // while a 2 s lead-in is all scene.
        const double ks = std::min(ms[0].kickoff_scene_s, gap);
        add_menu_segment(0.0, gap - ks, Scene::Menu, 0, MenuStretch::LeadIn);
        add_segment(gap - ks, gap, Scene::KickoffScene, 0);
        cursor = gap;
    }
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const MatchSpec& m = ms[i];
        const int mi = static_cast<int>(i);
        int score[2] = {0, 0};
        MatchTruth mt;
        mt.match = mi + 1;
        mt.my_row = m.my_row;
        mt.tag_oben = m.tag_oben;
        mt.tag_unten = m.tag_unten;

        const double ko1 = cursor;
        mt.kickoff_1 = frame_at(ko1);
        lay_out_half(m, mi, 1, ko1, score);
        const double ht = ko1 + m.first_half_s;
        mt.ht_start = frame_at(ht);
        // Leaves the card at least half the break: with a 4 s break and a 3 s scene, each gets 2
        // s.
        const double ks_ht = std::min(m.kickoff_scene_s, 0.5 * m.half_time_s);
        add_menu_segment(ht, ht + m.half_time_s - ks_ht, Scene::HalfTimeCard, mi,
                         MenuStretch::HalfTime);
        add_segment(ht + m.half_time_s - ks_ht, ht + m.half_time_s, Scene::KickoffScene, mi);
        const double ko2 = ht + m.half_time_s;
        mt.kickoff_2 = frame_at(ko2);
        lay_out_half(m, mi, 2, ko2, score);
        const double ft = ko2 + m.second_half_s;
        mt.ft = frame_at(ft);
        mt.score_oben = score[0];
        mt.score_unten = score[1];
        matches_.push_back(mt);

        const double gap = m.menu_after_s;
        if (i + 1 == ms.size()) {
            const double card = std::min(CARD_S, gap);
            add_segment(ft, ft + card, Scene::FullTimeCard, mi);
            add_menu_segment(ft + card, ft + gap, Scene::Menu, mi, MenuStretch::After);
        } else {
            // The next kick-off scene is reserved first, then the card takes up to 4 s of the
            // rest. A 30 s gap with a 3 s scene splits into 4, 23 and 3 s; a 6 s gap has no menus
            // left.
            const double ks = std::min(ms[i + 1].kickoff_scene_s, 0.5 * gap);
            const double card = std::min(CARD_S, gap - ks);
            add_segment(ft, ft + card, Scene::FullTimeCard, mi);
            // From here on the segments belong to the next match, so state() shows its tags and a
            // score of 0:0, while the card before still carries the final score.
            add_menu_segment(ft + card, ft + gap - ks, Scene::Menu, mi + 1, MenuStretch::Between);
            add_segment(ft + gap - ks, ft + gap, Scene::KickoffScene, mi + 1);
        }
        cursor = ft + gap;
    }
    frame_count_ = std::max(1LL, frame_at(cursor));
    // state() takes a segment from this list for any frame, so an empty one has to be refused
    // here.
    if (segments_.empty()) {
        throw Error("scenario: too short for " + std::to_string(fps_) + " frames per second");
    }
    // Goals whose change falls on a hidden frame are first seen when the HUD is back.
    for (GoalTruth& g : goals_) {
        g.frame = g.change_frame;
        for (const HudInterval& h : hud_) {
            // The first interval ending after the change either contains it or is the next one
            // shown. With intervals 0-90 and 120-300, a change at 50 stays at 50 and one at 100 is
            // seen at 120. If no interval follows, the change frame stands.
            if (h.off > g.change_frame) {
                g.frame = std::max(g.change_frame, h.on);
                break;
            }
        }
    }
}

// The search finds the first interval that starts after the frame, so only the one before it can
// contain the frame.
double Timeline::hud_alpha(long long frame) const {
    const auto next = std::upper_bound(hud_.begin(), hud_.end(), frame,
                                       [](long long f, const HudInterval& h) { return f < h.on; });
    if (next != hud_.begin() && frame < std::prev(next)->off) {
        return 1.0;
    }
    double alpha = 0.0;
    const auto ramp = [&](long long k) { // k = 1 next to the shown HUD, up to fade_frames_
        if (k >= 1 && k <= fade_frames_) {
            // With 9 fade frames, k = 1 gives 0.6 and k = 9 about 0.07. In a short gap both fades
            // can reach a frame, and the stronger one wins.
            alpha = std::max(alpha, FADE_MAX_ALPHA * static_cast<double>(fade_frames_ + 1 - k) /
                                        static_cast<double>(fade_frames_));
        }
    };
    if (next != hud_.end()) {
        ramp(next->on - frame);
    }
    if (next != hud_.begin()) {
        // `off` is already the first frame without the HUD, so the added 1 makes it k = 1, like
        // the frame just before `on`.
        ramp(frame - std::prev(next)->off + 1);
    }
    return alpha;
}

FrameState Timeline::state(long long frame) const {
    // A frame outside the video is drawn as the first or last one.
    frame = std::clamp(frame, 0LL, frame_count_ - 1);
    auto it = std::upper_bound(segments_.begin(), segments_.end(), frame,
                               [](long long f, const Segment& s) { return f < s.begin; });
    const Segment& seg = it == segments_.begin() ? segments_.front() : *std::prev(it);
    FrameState st;
    st.frame = frame;
    st.t = time_of(frame);
    st.scene = seg.scene;
    st.scene_t = time_of(frame - seg.begin);
    st.match = seg.match;
    st.half = seg.half;
    const MatchSpec& m = scenario_.matches[static_cast<std::size_t>(seg.match)];
    st.tag_oben = m.tag_oben;
    st.tag_unten = m.tag_unten;
    for (const GoalTruth& g : goals_) {
        // Goal records count matches from 1, segments from 0. Later goals overwrite earlier ones,
        // so the last change reached sets the score, even while the HUD is hidden.
        if (g.match == seg.match + 1 && g.change_frame <= frame) {
            st.score_oben = g.score_oben;
            st.score_unten = g.score_unten;
        }
        // The banner runs from the first frame that shows the goal's score.
        if (g.match == seg.match + 1 && g.frame <= frame &&
            time_of(frame - g.frame) < scenario_.look.goal_banner_s) {
            st.banner_row = g.row == "oben" ? 0 : 1;
            st.banner_t = time_of(frame - g.frame);
        }
    }
    if (seg.half > 0 && seg.half_end > seg.half_begin) {
        const double into = static_cast<double>(frame - seg.half_begin) /
                            static_cast<double>(seg.half_end - seg.half_begin);
        // The clock runs on through HUD gaps, as it depends only on the position within the half.
        // Halfway through the second half it reads 2700 + 1350 = 4050 s.
        st.clock_s = (seg.half - 1) * GAME_HALF_S + GAME_HALF_S * std::clamp(into, 0.0, 1.0);
    } else if (seg.scene == Scene::HalfTimeCard) {
        st.clock_s = GAME_HALF_S;
    } else if (seg.scene == Scene::FullTimeCard) {
        st.clock_s = 2 * GAME_HALF_S;
    }
    st.corner_menu = seg.corner_menu;
    st.still_menu = seg.corner_menu && frame >= seg.still_begin && frame < seg.still_end;
    // A menu screen covers the game's picture, the fading HUD included.
    st.hud_alpha = st.corner_menu ? 0.0 : hud_alpha(frame);
    return st;
}

nlohmann::ordered_json Timeline::truth_json() const {
    using Json = nlohmann::ordered_json;
    const auto t = [&](long long f) { return time_of(f); };
    const auto scores = [](int oben, int unten) {
        Json j;
        j["oben"] = oben;
        j["unten"] = unten;
        return j;
    };
    Json root;
    root["scenario"] = scenario_.name;
    root["seed"] = scenario_.seed;
    root["fps"] = fps_;
    root["frames"] = frame_count_;
    root["duration_s"] = duration_s();
    // The fade as rounded to whole frames, which can differ from FADE_S: 1 s at 1 fps.
    root["fade_s"] = t(fade_frames_);
    Json hud = Json::array();
    for (const HudInterval& h : hud_) {
        hud.push_back({{"on", t(h.on)}, {"off", t(h.off)}});
    }
    root["hud_intervals"] = hud;
    Json matches = Json::array();
    for (const MatchTruth& m : matches_) {
        Json j;
        j["match"] = m.match;
        j["my_row"] = m.my_row;
        j["tags"] = {{"oben", m.tag_oben}, {"unten", m.tag_unten}};
        j["kickoff_1"] = t(m.kickoff_1);
        j["ht_start"] = t(m.ht_start);
        j["kickoff_2"] = t(m.kickoff_2);
        j["ft"] = t(m.ft);
        j["final_score"] = scores(m.score_oben, m.score_unten);
        const bool top = m.my_row == "oben";
        j["my_score"] = top ? m.score_oben : m.score_unten;
        j["opp_score"] = top ? m.score_unten : m.score_oben;
        matches.push_back(j);
    }
    root["matches"] = matches;
    Json goals = Json::array();
    for (const GoalTruth& g : goals_) {
        Json j;
        // `t` is when the new digit can first be seen; `change_t` may lie inside a HUD gap.
        j["t"] = t(g.frame);
        j["frame"] = g.frame;
        j["change_t"] = t(g.change_frame);
        j["match"] = g.match;
        j["half"] = g.half;
        j["row"] = g.row;
        j["team"] = g.team;
        j["hud"] = std::string(to_string(g.hud));
        // Still -1 for a goal with the HUD on, which therefore gets no gap fields.
        if (g.hud_off >= 0) {
            j["hud_off"] = t(g.hud_off);
            j["hud_on"] = t(g.hud_on);
        }
        j["score_after"] = scores(g.score_oben, g.score_unten);
        goals.push_back(j);
    }
    root["goals"] = goals;
    if (!corner_menus_.empty()) { // only then, so that older truth files stay as they were
        Json menus = Json::array();
        for (const CornerMenu& c : corner_menus_) {
            Json j = {{"from", t(c.begin)},
                      {"to", t(c.end)},
                      {"stretch", std::string(to_string(c.stretch))}};
            if (c.still_end > c.still_begin) {
                j["still_from"] = t(c.still_begin);
                j["still_to"] = t(c.still_end);
            }
            menus.push_back(j);
        }
        root["corner_menus"] = menus;
    }
    return root;
}

} // namespace velmora::synth
