#include "core/hud/tag_check.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

namespace velmora::hud {

namespace et = model::event_type;

namespace {

constexpr double SIDE_MAX_DIST = 0.32;
constexpr double SIDE_MIN_MARGIN = 0.05;
constexpr double REFERENCE_WITHIN_S = 4.0; // of the match's first kick-off
constexpr double LONG_OFF_S = 30.0;
constexpr double SAME_TAGS = 0.28;
constexpr double OTHER_TAGS = 0.4;

// Removes the match's event of that type and time.
void drop_event(std::vector<model::Event>& events, std::string_view type, double t, int match) {
    const auto it = std::find_if(events.rbegin(), events.rend(), [&](const model::Event& e) {
        return e.type == type && e.t == t && model::match_number_or_one(e.payload) == match;
    });
    if (it != events.rend()) {
        events.erase(std::next(it).base());
    }
}

} // namespace

void TagCheck::schedule(double t, int hud_on_seq) {
    due_t = t + DELAY_S;
    seq = hud_on_seq;
}

bool TagCheck::wants(double t_now) const {
    return due_t && seq != done_seq && t_now >= *due_t;
}

void TagCheck::maybe_run(double t_now, const cv::Mat& grey, TagCheckContext ctx) {
    if (!wants(t_now)) {
        return;
    }
    const auto sig_top = detail::tag_sig_from_rect(grey, ctx.rois.oben_tag);
    const auto sig_bot = detail::tag_sig_from_rect(grey, ctx.rois.unten_tag);
    if (!detail::tag_sig_ok(sig_top) || !detail::tag_sig_ok(sig_bot)) {
        due_t = t_now + RETRY_S;
        return;
    }
    // Each return of the HUD is checked once, on its first frame with usable tags.
    done_seq = seq;
    due_t.reset();
    Timeline& tl = ctx.timeline;

    if (!my_team_sig && tl.match_idx == 1) {
        const bool top = ctx.sides.my_pos == model::SIDE_TOP;
        my_team_sig = top ? sig_top : sig_bot;
        ctx.out.emit(t_now, et::TEAM_TAGSIG_LEARNED,
                     {{"side", ctx.sides.my_pos},
                      {"ink_top", static_cast<long long>(sig_top->ink)},
                      {"ink_bot", static_cast<long long>(sig_bot->ink)}});
    }

    if (my_team_sig) {
        const double d_top = detail::tag_sig_dist(sig_top, my_team_sig);
        const double d_bot = detail::tag_sig_dist(sig_bot, my_team_sig);
        const bool to_top = d_top < d_bot;
        // A row that still shows the tag it showed when the teams were last taken did not
        // get the user's team: the other row's tag is covered (a banner), not moved.
        bool row_kept = false;
        if (cur_match_tags_ref) {
            const TagSig& was = to_top ? cur_match_tags_ref->first : cur_match_tags_ref->second;
            const std::optional<TagSig>& now = to_top ? sig_top : sig_bot;
            row_kept = detail::tag_sig_dist(now, std::optional<TagSig>(was)) <
                       std::min(d_top, d_bot) - SIDE_MIN_MARGIN;
        }
        if (std::min(d_top, d_bot) <= SIDE_MAX_DIST &&
            std::fabs(d_top - d_bot) >= SIDE_MIN_MARGIN && !row_kept) {
            set_my_pos(to_top ? model::SIDE_TOP : model::SIDE_BOTTOM, t_now, ctx);
        }
    }

    const bool ref_of_this_match = cur_match_tags_ref && cur_match_tags_ref_mid == tl.match_idx;
    if (tl.kickoff_1 && !ref_of_this_match && t_now - *tl.kickoff_1 <= REFERENCE_WITHIN_S) {
        cur_match_tags_ref = std::make_pair(*sig_top, *sig_bot);
        cur_match_tags_ref_mid = tl.match_idx;
        ctx.out.emit(t_now, et::MATCH_TAGS_CAPTURED, match_payload(tl.match_idx));
    }

    const bool long_off = tl.last_off_dur >= std::max(tl.off_min_s, LONG_OFF_S);
    Findings f{*sig_top, *sig_bot};
    try {
        f.reset_now = ctx.detector.score_reset_to_zero(grey, ctx.rois);
    } catch (const std::exception&) {
        f.reset_now = false; // an unusable frame is no evidence of a reset
    }
    bool same_tags = false;
    bool mismatch_tags = false;
    // Only the current match's own reference counts: a match whose first check came too late
    // has none, and must not be compared with the teams of the match before.
    if (cur_match_tags_ref && cur_match_tags_ref_mid == tl.match_idx) {
        try {
            f.dist_set = detail::tagset_dist(sig_top, sig_bot, cur_match_tags_ref->first,
                                             cur_match_tags_ref->second);
            same_tags = f.dist_set <= SAME_TAGS;
            mismatch_tags = f.dist_set >= OTHER_TAGS;
        } catch (const std::exception&) {
            f.dist_set = 1.0; // neither the same nor other tags
        }
    }

    // A match the timeline began at this very return of the HUD has already used the gap as
    // its boundary; a match-end candidate older than the current match belonged to a match
    // that has since ended by full time. Neither may start a further match.
    const bool fresh_match =
        tl.kickoff_1 && tl.last_hud_on_event_t && *tl.kickoff_1 == *tl.last_hud_on_event_t;
    const bool stale_candidate =
        tl.match_end_candidate_t && tl.kickoff_1 && *tl.match_end_candidate_t < *tl.kickoff_1;
    const std::string evidence = f.reset_now ? "RESET" : "TAGS";

    if (tl.match_end_candidate_t) {
        if (!stale_candidate && (f.reset_now || mismatch_tags)) {
            start_new_match_here("CANDIDATE_" + evidence, *tl.match_end_candidate_t, t_now, f, ctx);
        } else if (stale_candidate || same_tags) {
            ctx.out.emit(t_now, et::MATCH_END_CANDIDATE_CLEARED,
                         {{"match", static_cast<long long>(tl.match_idx)},
                          {"dist", model::dec(f.dist_set, 3)}});
            tl.match_end_candidate_t.reset();
        }
        // Otherwise the candidate waits for the next check.
    } else if (long_off && !fresh_match && (f.reset_now || mismatch_tags)) {
        start_new_match_here("LONGOFF_" + evidence, tl.last_hud_off_t.value_or(t_now), t_now, f,
                             ctx);
    }
}

void TagCheck::start_new_match_here(const std::string& reason, double ft_t, double t_now,
                                    const Findings& f, TagCheckContext& ctx) {
    Timeline& tl = ctx.timeline;
    // The timeline took this very gap for half time when the HUD came back; it ended the match
    // instead, which so has no second half.
    if (tl.ht_start && *tl.ht_start == ft_t && tl.kickoff_2 && tl.last_hud_on_event_t &&
        *tl.kickoff_2 == *tl.last_hud_on_event_t) {
        drop_event(ctx.out.events, et::HT_START, *tl.ht_start, tl.match_idx);
        drop_event(ctx.out.events, et::KICKOFF_2, *tl.kickoff_2, tl.match_idx);
    }
    if (!tl.ft) {
        ctx.out.emit(ft_t, et::FT, match_payload(tl.match_idx));
    }
    ctx.out.emit(t_now, et::NEW_MATCH_CONFIRMED,
                 {{"prev_match", static_cast<long long>(tl.match_idx)},
                  {"reason", reason},
                  {"dist", model::dec(f.dist_set, 3)},
                  {"reset", f.reset_now}});
    tl.start_next_match();
    cur_match_tags_ref.reset();
    cur_match_tags_ref_mid = 0;
    tl.match_end_candidate_t.reset();
    tl.last_hud_off_t.reset();
    tl.last_off_dur_for_catchup.reset();

    tl.kickoff_1 = t_now;
    ctx.out.emit(t_now, et::MATCH_START, match_payload(tl.match_idx));
    ctx.out.emit(t_now, et::KICKOFF_1, match_payload(tl.match_idx));

    cur_match_tags_ref = std::make_pair(f.top, f.bot);
    cur_match_tags_ref_mid = tl.match_idx;
    ctx.out.emit(t_now, et::MATCH_TAGS_CAPTURED, match_payload(tl.match_idx));

    ctx.detector.full_reset();
    // No later check of the same return of the HUD may count the gap again.
    tl.last_off_dur = 0.0;
}

void set_my_pos(std::string_view new_side, double t, TagCheckContext& ctx) {
    if ((new_side != model::SIDE_TOP && new_side != model::SIDE_BOTTOM) ||
        new_side == ctx.sides.my_pos) {
        return;
    }
    const std::string old = ctx.sides.my_pos;
    ctx.sides = SideRects::for_side(new_side, ctx.rois);
    ctx.out.emit(t, et::TEAM_POS_SWITCH,
                 {{"old", old},
                  {"new", std::string(new_side)},
                  {"top", std::string()},
                  {"bottom", std::string()},
                  {"sTop", std::string("0.00")},
                  {"sBot", std::string("0.00")}});
    ctx.detector.full_reset();
}

} // namespace velmora::hud
