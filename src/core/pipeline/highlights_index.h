// What lies where in a finished highlights video: the start of every goal's clip, the score
// it made, and the files that list them (chapters for video sites, goals.csv, and ffmpeg's
// chapter metadata for the MP4 itself). Pure functions of the goals and the clip lengths.
#pragma once

#include "core/model/events.h"
#include "core/model/session_part.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// Beside highlights.mp4 in the output folder.
inline constexpr const char* HIGHLIGHTS_CHAPTERS_NAME = "highlights_chapters.txt";
inline constexpr const char* GOALS_CSV_NAME = "goals.csv";
inline constexpr const char* SESSION_PICTURE_NAME = "session.png"; // drawn by session_picture
// The files delivered with highlights.mp4 that describe it.
inline constexpr const char* HIGHLIGHTS_COMPANION_NAMES[] = {HIGHLIGHTS_CHAPTERS_NAME,
                                                             GOALS_CSV_NAME, SESSION_PICTURE_NAME};

// One goal clip of the highlights.
struct IndexedGoal {
    double recording_t = 0.0;  // the goal's moment in the recording
    double highlights_t = 0.0; // where its clip begins in the highlights video
    double clip_length = 0.0;
    int number = 1; // its place in the highlights, from 1
    int match = 1;
    std::string team;             // "MY" or "OPP"
    model::ScorePair score{0, 0}; // user's team first, counted after this goal
};

// The score after each of `goals` (sorted by time), counted per match over the goals of the
// analysis: the digits are never read, so counting is all there is.
std::vector<model::ScorePair> counted_scores(const std::vector<model::GoalEvent>& goals);

// Where each clip begins in a crossfade join of clips of `lengths` with `fade_s` fades, after
// `lead_in_s` seconds of intro: every fade overlaps two neighbours, so each clip starts one
// fade before the end of the one before. Fades are shortened as the join shortens them.
std::vector<double> clip_starts(const std::vector<double>& lengths, double fade_s,
                                double lead_in_s);

// The length of that join, intro included.
double joined_length(const std::vector<double>& lengths, double fade_s, double lead_in_s);

// Chapter titles, in the job's language: the goal's, and the intro's.
struct ChapterTitles {
    std::function<std::string(const IndexedGoal&)> goal;
    std::string intro;
};

// "MM:SS title" lines (H:MM:SS past an hour), the first at 00:00 as video sites require: the
// intro's chapter when there is one.
std::string chapters_text(const std::vector<IndexedGoal>& goals, double lead_in_s,
                          const ChapterTitles& titles);

// recording_time,highlights_time,match,team,score: one line per goal after a header line. A
// session in several files adds file,file_time: the file's name and the time within it.
std::string goals_csv(const std::vector<IndexedGoal>& goals,
                      const std::vector<model::SessionPart>& parts = {});

// ffmpeg's metadata file (";FFMETADATA1") with one chapter per line of chapters_text, in
// milliseconds, each ending where the next begins and the last at `total_s`.
std::string ffmetadata_chapters(const std::vector<IndexedGoal>& goals, double lead_in_s,
                                double total_s, const ChapterTitles& titles);

// "2:1": the user's team first.
std::string score_text(const model::ScorePair& score);

// "MM:SS" below an hour, "H:MM:SS" from it; whole seconds, rounded down.
std::string chapter_time(double seconds);

} // namespace velmora::pipeline
