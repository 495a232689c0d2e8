// The texts that the core adds for the user, in the six interface languages. The fixed German
// texts of the job stay where they are; these are the newer ones (bad input, delivery,
// cancellation, the stages of a job). The language is one setting for the whole process, chosen by
// the front end; the window's own texts follow the same list and the same setting.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace velmora::model {

// The six interface languages: every catalogue has its texts in this order.
inline constexpr std::array<std::string_view, 6> LANG_CODES = {"de", "en", "es", "fr", "it", "pt"};

namespace detail {
// The placeholders "{0}".."{9}" that `text` uses, one bit each: every language of a text uses
// the same ones, which both catalogues check when they are built.
constexpr unsigned placeholder_set(std::string_view text) {
    unsigned set = 0;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '{' && text[i + 2] == '}' && text[i + 1] >= '0' && text[i + 1] <= '9') {
            set |= 1u << (text[i + 1] - '0');
        }
    }
    return set;
}
} // namespace detail

// The position of `code` in LANG_CODES (exact, lower case); LANG_CODES.size() when absent.
constexpr std::size_t lang_index(std::string_view code) {
    for (std::size_t i = 0; i < LANG_CODES.size(); ++i) {
        if (LANG_CODES[i] == code) {
            return i;
        }
    }
    return LANG_CODES.size();
}

enum class Msg {
    cancelled,
    recording_is_folder,
    not_regular_file,
    recording_is_output,
    intro_is_output,
    delivery_failed,
    delivery_completed,
    delivery_rolled_back,
    // values of a job
    field_pre,
    field_post,
    field_fade,
    field_fps,
    field_scale,
    field_confirm,
    value_out_of_range,
    whole_out_of_range,
    clip_empty,
    fade_too_long,
    // the recording
    not_a_video,
    no_video_stream,
    silent_recording,
    recording_too_small,
    not_16_by_9,
    // the parts of a session in several files
    part_differs,
    part_size,
    part_rate,
    part_codec,
    part_audio,
    recording_truncated,
    analysis_no_frames,
    analysis_frames_missing,
    hwaccel_failed,
    part_repeated,
    parts_out_of_order,
    fade_shortened,
    no_cut_points,
    output_not_writable,
    output_cannot_write,
    output_line_break,
    // files and child processes
    cannot_write,
    disk_full,
    no_program,
    cannot_start,
    duration_unreadable,
    probe_reply_unreadable,
    intro_not_video,
    process_failed,
    process_crashed,
    process_stalled,
    process_too_long,
    output_cut_short,
    newline_in_file_name,
    join_incomplete,
    // an events file read back
    events_file_unreadable,
    events_file_syntax,
    events_file_fault,
    events_no_goals,
    events_goal_time,
    events_goal_team,
    events_goal_side,
    events_goal_match,
    events_goal_score,
    events_goal_trim,
    events_goal_cut,
    events_event_fields,
    events_payload,
    events_other_recording,
    events_other_files,
    events_other_content,
    events_other_name,
    events_other_length,
    too_many_goals,
    goal_past_end,
    goal_not_cut,
    goal_not_cut_past_end,
    goal_not_cut_outside_match,
    goal_not_cut_no_clip,
    goal_not_cut_empty_clip,
    // what a job is doing (model::stage_text) and how long it still needs
    stage_checking_recording,
    stage_reading_score_display,
    stage_cutting_display_change,
    stage_cutting_goal,
    stage_joining_match_highlights,
    stage_joining_highlights,
    stage_adding_intro,
    stage_preparing_intro,
    stage_cutting_match,
    stage_joining_matches,
    stage_delivering,
    time_left,
    // the highlights' chapters, and goals read from a file
    chapter_goal,
    chapter_intro,
    goals_from_file,
    // the legend of the session picture
    picture_display_shown,
    picture_matches,
    picture_my_goals,
    picture_other_goals,
    // stored analyses
    cannot_read,
    file_too_big,
    analysis_reused,
    // velmora-cli: its help, and what it says before and after a job
    cli_about,
    cli_help,
    cli_version,
    cli_recording,
    cli_output,
    cli_goals,
    cli_pre,
    cli_post,
    cli_fade,
    cli_audio,
    cli_intro,
    cli_match_cuts,
    cli_fps,
    cli_scale,
    cli_confirm,
    cli_fast,
    cli_hwaccel,
    cli_keep_work,
    cli_events,
    cli_events_any_recording,
    cli_any_resolution,
    cli_see_help,
    output_empty,
    events_excludes_analysis,
    recording_not_found,
    nothing_delivered_no_goals,
    nothing_delivered_no_team_goals,
    nothing_delivered_none_cut,
    nothing_delivered_no_clip,
    follow_index_at_end,
    follow_truncated,
    follow_gone,
    follow_replaced,
    msg_count_ // not a message: their number, so that the catalogue can be checked for gaps
};

// Makes `code` (one of LANG_CODES) the language of the process, for message() and the window's
// texts alike; anything else leaves it unchanged. English until set. Safe from any thread.
void set_message_lang(std::string_view code);
std::string message_lang();

// The text of `id` in the current language with "{0}", "{1}", … replaced by `args`.
std::string message(Msg id, std::initializer_list<std::string> args = {});

// `text` with each "{n}" (one digit) replaced by args[n] in one pass: a value that itself holds
// "{1}" stays as it is. A placeholder without its value is left in place.
std::string fill_placeholders(std::string_view text, std::span<const std::string> args);

// A number as short as it can be written, with a point whatever the locale ("0.35", "-5").
std::string number_text(double value);

// The language of a locale name such as "de_DE.UTF-8": its part before "_" or ".", lower
// case, when it is one of the six codes; "en" otherwise.
std::string lang_from_locale_name(std::string_view name);

// The language that the environment asks for (LC_ALL, LC_MESSAGES, LANG, in this order).
std::string lang_from_environment();

} // namespace velmora::model
