#include "core/hud/analyser.h"
#include "core/hud/half_time.h"

#include "core/hud/frame_source.h"
#include "core/hud/geometry.h"
#include "core/hud/goal_detector.h"
#include "core/hud/presence.h"
#include "core/hud/signatures.h"
#include "core/hud/tag_check.h"
#include "core/hud/tag_steadiness.h"
#include "core/hud/timeline.h"
#include "core/model/error.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace velmora::hud {

namespace {

// Menus with headlines, tables and banners in the HUD's corner pass the presence test too,
// but their team-tag areas do not hold still: a return of the HUD whose tags move away from
// their first look within this time was a menu.
constexpr double PROBATION_S = 12.0;
// A stretch of display in which a match began, or whose tags are not those of the HUD last
// taken, stands only once it has shown this much: every real half shows the display for
// minutes, while a menu that holds still (a results table) shows for half a minute at most.
// Chosen from that, not from data: twice the 30 s a still menu is taken to last at most, half
// the two minutes of a short real half. Checked on the still menus of 15 to 30 s in
// bench/hud_scenarios/still_menu_*.json and on every other scenario there and in tools/synth.
constexpr double MATCH_DISPLAY_S = 60.0;
constexpr double DETECTOR_SETTLE_AFTER_RETURN_S = 0.8;
constexpr long long PROGRESS_EVERY = 10;

// The grey version of a frame, made only when something needs it.
class GreyFrame {
public:
    explicit GreyFrame(const cv::Mat& frame) : frame_(frame) {}
    const cv::Mat& get() {
        if (frame_.channels() == 1) {
            return frame_;
        }
        if (grey_.empty()) {
            cv::cvtColor(frame_, grey_, cv::COLOR_BGR2GRAY);
        }
        return grey_;
    }

private:
    const cv::Mat& frame_;
    cv::Mat grey_;
};

class HudAnalyser {
public:
    HudAnalyser(FrameSource& source, const HudAnalysisParams& p)
        : source_(source), on_prog_(p.on_prog) {
        fps_ = source_.fps();
        if (!(fps_ > 0.0)) {
            fps_ = p.analysis_fps;
        }
        total_frames_ = source_.frame_count();
        const cv::Size size = source_.frame_size();
        rois_ = rois_for_crop(size.width, size.height);
        sides_ = SideRects::for_side(normalise_side(p.my_pos), rois_);
        out_.on_log = p.on_log;
        out_.on_event = p.on_event;
        timeline_.off_min_s = p.off_min_s;
        detector_.settings = {p.confirm_frames, p.include_opponent_goals};
    }

    HudAnalysis run() {
        cv::Mat frame;
        long long index = 0;
        long long examined = 0;
        while (source_.read(frame)) {
            report_progress(index);
            examine(frame, time_of(index));
            ++examined;
            index += 1;
            if (timeline_.hud_state == HudState::off) {
                index += skip_hidden_frames();
            }
        }
        // No time was left to prove itself: it stands if its tags are the HUD's and no match
        // began in it.
        if (probation_ && !probation_->first_frame && needs_match_display(*probation_)) {
            take_back(time_of(index), false);
        }
        accept_return();
        detector_.finish(detector_context());
        timeline_.close(time_of(index), out_);
        // The log tells the half times that the whole match moved.
        for (const auto& e : revise_half_times(out_.events, timeline_.off_min_s)) {
            out_.tell(e);
        }
        // Decisions date events in the past (a break at the start of its gap, a goal at its
        // confirmation, a catch-up before its gap, a full time at an earlier candidate): the
        // list goes out in time order, events of one time in the order emitted.
        std::stable_sort(out_.events.begin(), out_.events.end(),
                         [](const model::Event& a, const model::Event& b) { return a.t < b.t; });
        return {std::move(out_.events), std::move(out_.goals), index, examined};
    }

private:
    double time_of(long long index) const {
        return fps_ > 0.0 ? static_cast<double>(index) / fps_ : 0.0;
    }

    void report_progress(long long index) const {
        if (on_prog_ && total_frames_ > 0 && index % PROGRESS_EVERY == 0) {
            on_prog_(std::min(1.0, static_cast<double>(index) / total_frames_));
        }
    }

    // While the HUD is hidden one frame per second of video is examined; the others are
    // passed over without decoding.
    long long skip_hidden_frames() {
        const long long n = static_cast<long long>(detail::round_half_even(fps_));
        long long skipped = 0;
        while (skipped < n - 1 && source_.skip()) {
            ++skipped;
        }
        return skipped;
    }

    void examine(const cv::Mat& frame, double t) {
        GreyFrame grey(frame);
        const Presence presence = hud_presence(frame, rois_);
        const bool faint_held = faint_display_held(presence, grey);
        // Once shown, the display is there while its tags are, even when a banner covers a
        // score box, and while it is faint with its tags not replaced (a bright board behind
        // the panel weakens them); hidden, it is back where the tags of the display taken show
        // again.
        const bool hud =
            presence == Presence::clear || faint_held ||
            (timeline_.hud_state == HudState::on && shown_tags_ &&
             (shown_tags_->shown(grey.get(), rois_) ||
              (presence == Presence::faint && !shown_tags_->differ(grey.get(), rois_)))) ||
            (timeline_.hud_state == HudState::off && accepted_tags_ &&
             accepted_tags_->shown(grey.get(), rois_));
        if (timeline_.hud_state == HudState::unknown) {
            if (hud) {
                begin_probation(t, grey, true);
            }
            timeline_.first_frame(t, hud, out_);
        }
        timeline_.count(hud);
        if (!hud && timeline_.hud_off_count >= Timeline::DEBOUNCE_FRAMES) {
            tags_awaited_since_.reset(); // what was waited for went again
        }
        if (timeline_.return_due(hud) && !awaits_tags(t, grey)) {
            // A return that waited for its tags came at the first frame it waited on.
            const double at = std::exchange(tags_awaited_since_, std::nullopt).value_or(t);
            bool goes_on = false;
            if (probation_ && probation_->vanished) {
                if (!vanished_stretch_stands(grey)) {
                    take_back(at, true);
                } else {
                    goes_on = needs_match_display(*probation_);
                }
            }
            if (goes_on) {
                continue_probation(at, grey);
            } else {
                begin_probation(at, grey, false);
            }
            handle_return(at, grey);
        }
        if (timeline_.loss_due(hud)) {
            // Tags covered up to the loss: a card or a menu slid over the display before it
            // went, and the display was gone from the first covered frame.
            // A box that changed whole just before was the display going.
            const double going = detector_.display_going_since(t).value_or(t);
            timeline_.hud_lost(std::min({t, covered_since_.value_or(t), going}), out_);
            detector_.snapshot_before_off();
        }
        if (hud && timeline_.hud_state == HudState::on && shown_tags_) {
            covered_since_ =
                shown_tags_->covered() ? std::optional(shown_tags_->away_since()) : std::nullopt;
        } else if (timeline_.hud_state != HudState::on) {
            covered_since_.reset();
        }
        if (probation_) {
            relearn_tags_uncovered(grey);
            judge_probation(t);
        }
        if (timeline_.hud_state == HudState::on && shown_tags_ &&
            shown_tags_->moved(grey.get(), rois_, hud, t)) {
            if (probation_) {
                take_back(t, false);
                return; // a menu: the HUD never came
            }
            // A menu took the HUD's place without a gap.
            timeline_.hud_lost(shown_tags_->away_since(), out_);
            detector_.snapshot_before_off();
            timeline_.hud_on_count = 0;
            shown_tags_.reset();
            return;
        }
        if (timeline_.hud_state == HudState::off) {
            timeline_.mark_long_gap(t);
            return;
        }
        if (!hud) {
            return; // the first frames of a disappearance
        }
        if (shown_tags_ && shown_tags_->covered()) {
            return; // a banner over the display, or a menu taking its place
        }
        if (tags_.wants(t)) {
            try {
                tags_.maybe_run(t, grey.get(), {rois_, timeline_, detector_, sides_, out_});
            } catch (const Cancelled&) {
                throw; // a stop asked for through the log is no failed check
            } catch (const std::exception&) {
                // A failed check abandons this frame's check only; the next frame retries.
            }
        }
        if (!detector_may_look(t)) {
            return;
        }
        DetectorFrame f;
        if (!measure(grey.get(), rois_.oben_score, f.top) ||
            !measure(grey.get(), rois_.unten_score, f.bottom)) {
            return;
        }
        detector_.step(t, f, detector_context());
    }

    // A faint display while none is shown counts from its second frame on, if the tags of its
    // first still show: a display's tags hold still, the picture behind a hidden one does not.
    bool faint_display_held(Presence presence, GreyFrame& grey) {
        if (presence != Presence::faint || timeline_.hud_state == HudState::on) {
            faint_tags_.reset();
            return false;
        }
        if (!faint_tags_) {
            faint_tags_.emplace(grey.get(), rois_);
            return false;
        }
        return faint_tags_->shown(grey.get(), rois_);
    }

    DetectorContext detector_context() {
        return {sides_.my_pos, timeline_.match_idx, timeline_.last_hud_off_t, out_};
    }

    // The detector sees only frames in which the HUD is established.
    bool detector_may_look(double t) const {
        if (timeline_.hud_on_count < Timeline::DEBOUNCE_FRAMES) {
            return false;
        }
        return !timeline_.last_hud_on_event_t ||
               t - *timeline_.last_hud_on_event_t >= DETECTOR_SETTLE_AFTER_RETURN_S;
    }

    static bool measure(const cv::Mat& grey, const cv::Rect& r, BoxMeasure& m) {
        auto ink = detail::bin_feat_from_rect(grey, r);
        if (!ink) {
            return false;
        }
        m.b8 = ink->b8;
        m.patch = box_patch(grey, r);
        return true;
    }

    // Everything a return of the HUD can change, to take it back.
    struct RunState {
        SideRects sides;
        Timeline timeline;
        GoalDetector detector;
        TagCheck tags;
        std::size_t events = 0;
        std::size_t goals = 0;
    };
    // A stretch of display on probation: one return of the HUD, or several with the same
    // tags while it has to show a match's worth.
    struct Probation {
        RunState before;
        double since = 0.0;         // its first return
        double on_since = 0.0;      // its latest return
        double shown = 0.0;         // display time of its returns before the latest
        bool first_frame = false;   // the video began with it (its tags: shown_tags_)
        bool vanished = false;      // the HUD went again before the probation ended
        bool like_accepted = false; // its tags are those of the last return taken for the HUD
    };

    void begin_probation(double t, GreyFrame& grey, bool first_frame) {
        accept_return();
        shown_tags_.emplace(grey.get(), rois_);
        probation_.emplace(
            Probation{{sides_, timeline_, detector_, tags_, out_.events.size(), out_.goals.size()},
                      t,
                      t,
                      0.0,
                      first_frame,
                      false,
                      accepted_tags_ && !accepted_tags_->differ(grey.get(), rois_)});
        out_.hold();
    }

    // The HUD is back with the tags of the stretch on probation: one more return of it.
    void continue_probation(double t, GreyFrame& grey) {
        shown_tags_.emplace(grey.get(), rois_);
        probation_->on_since = t;
        probation_->vanished = false;
    }

    // A return first seen under a goal banner learned the banner as its tags; once the tags of
    // the display taken before show through again, they are this return's tags.
    void relearn_tags_uncovered(GreyFrame& grey) {
        if (!shown_tags_ || !accepted_tags_ || timeline_.hud_state != HudState::on ||
            !shown_tags_->differ(grey.get(), rois_) || !accepted_tags_->shown(grey.get(), rois_)) {
            return;
        }
        shown_tags_.emplace(grey.get(), rois_);
        probation_->like_accepted = true;
    }

    // A stretch that has to show a match's worth and comes back with tags that are neither
    // its own nor those of the display taken before may be under a goal banner: its return
    // waits for its own tags, as long as a banner lasts.
    bool awaits_tags(double t, GreyFrame& grey) {
        const bool may_wait = probation_ && probation_->vanished && shown_tags_ &&
                              needs_match_display(*probation_) &&
                              !(began_match(*probation_) && timeline_.pending_break_t) &&
                              shown_tags_->differ(grey.get(), rois_) &&
                              !(accepted_tags_ && !accepted_tags_->differ(grey.get(), rois_));
        if (!may_wait) {
            return false;
        }
        if (!tags_awaited_since_) {
            tags_awaited_since_ = t;
        }
        return t - *tags_awaited_since_ < TagSteadiness::AWAY_S;
    }

    bool began_match(const Probation& p) const {
        const Timeline& before = p.before.timeline;
        return timeline_.match_idx != before.match_idx ||
               (timeline_.kickoff_1 && !before.kickoff_1);
    }

    // A match's first display, or a display whose tags are not the HUD's, has to show for
    // MATCH_DISPLAY_S; a return of the HUD as it was, for PROBATION_S.
    bool needs_match_display(const Probation& p) const {
        return !p.like_accepted || began_match(p);
    }

    void accept_return() {
        if (probation_) {
            accepted_tags_ = shown_tags_;
        }
        probation_.reset();
        out_.release();
    }

    // A stretch that vanished while on probation stands when its tags were the HUD's. One
    // that has to show a match's worth goes on when the HUD comes back with its tags, but a
    // match whose first half ends in a break before it showed that much was none.
    bool vanished_stretch_stands(GreyFrame& grey) const {
        const Probation& p = *probation_;
        if (!needs_match_display(p)) {
            return true;
        }
        if (began_match(p) && timeline_.pending_break_t) {
            return false;
        }
        return !shown_tags_->differ(grey.get(), rois_);
    }

    void judge_probation(double t) {
        Probation& p = *probation_;
        if (timeline_.hud_state != HudState::on) {
            // Judged at the next return.
            if (!p.vanished) {
                p.shown += timeline_.off_start_t.value_or(t) - p.on_since;
                p.vanished = true;
            }
            return;
        }
        const double needed = needs_match_display(p) ? MATCH_DISPLAY_S : PROBATION_S;
        if (p.shown + (t - p.on_since) >= needed) {
            accept_return();
        }
    }

    // The run as it was before the return on probation, as if the HUD had never come. With
    // `returning` the frame at t is itself a return of the HUD and keeps its count.
    void take_back(double t, bool returning) {
        Probation p = std::move(*probation_);
        probation_.reset();
        const int on_count = timeline_.hud_on_count;
        sides_ = std::move(p.before.sides);
        timeline_ = std::move(p.before.timeline);
        detector_ = std::move(p.before.detector);
        tags_ = std::move(p.before.tags);
        out_.events.resize(p.before.events);
        out_.goals.resize(p.before.goals);
        out_.drop_held();
        shown_tags_.reset();
        if (p.first_frame) {
            timeline_.first_frame(p.since, false, out_);
        }
        out_.emit(t, model::event_type::MENU_NOT_HUD, {{"since", model::dec(p.since, 2)}});
        // The menu has to vanish, or hold still from a new return on.
        timeline_.hud_on_count = returning ? on_count : 0;
        // The gap before the menu lasts until now, and may have become a break.
        timeline_.mark_long_gap(t);
    }

    void handle_return(double t, GreyFrame& grey) {
        timeline_.begin_return(t);
        tags_.schedule(t, timeline_.hud_on_seq);
        const std::size_t events_before = out_.events.size();
        const int match_before = timeline_.match_idx;
        bool reset = false;
        if (timeline_.wants_reset_test()) {
            try {
                reset = detector_.score_reset_to_zero(grey.get(), rois_);
            } catch (const std::exception&) {
                reset = false; // an unusable frame is no evidence of a reset
            }
        }
        timeline_.judge_return(t, reset, out_);
        const bool kicked_off = timeline_.kick_off_if_needed(t, out_);
        if (kicked_off && timeline_.match_idx == 1 && !detector_.zero_known()) {
            try {
                detector_.capture_zero(grey.get(), rois_);
            } catch (const std::exception&) {
                // Left uncaptured: the reset test then never fires.
            }
        }
        // A score that differs after a gap inside a half was scored while the HUD was hidden;
        // across a half time, a full time or a new match it proves nothing.
        bool same_half = !kicked_off && timeline_.match_idx == match_before;
        for (std::size_t i = events_before; i < out_.events.size(); ++i) {
            const std::string& type = out_.events[i].type;
            same_half = same_half && type != model::event_type::HT_START &&
                        type != model::event_type::KICKOFF_2 && type != model::event_type::FT;
        }
        detector_.gap_reset(same_half, detector_context());
    }

    FrameSource& source_;
    ProgressFn on_prog_;
    double fps_ = 0.0;
    long long total_frames_ = 0;
    RoisCrop rois_;
    SideRects sides_;
    Emitter out_;
    Timeline timeline_;
    GoalDetector detector_;
    TagCheck tags_;
    std::optional<Probation> probation_;
    // The tags as the HUD showed them when it came back (the return on probation's among
    // them); a menu that takes its place without a gap moves them.
    std::optional<TagSteadiness> shown_tags_;
    std::optional<TagSteadiness> accepted_tags_; // of the last return taken for the HUD
    // The tags of the first frame of a row of faint frames while no display is shown.
    std::optional<TagSteadiness> faint_tags_;
    // Since when a return has waited for the tags of the stretch on probation.
    std::optional<double> tags_awaited_since_;
    // Since when the shown display's tags have been covered, up to its latest frame shown.
    std::optional<double> covered_since_;
};

} // namespace

HudAnalysis analyze_hud_frames(FrameSource& source, const HudAnalysisParams& params) {
    return HudAnalyser(source, params).run();
}

} // namespace velmora::hud
