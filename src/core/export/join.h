// Joining clips: end to end without re-encoding (concat demuxer and a list file), or into
// highlights with a video fade and an audio crossfade between neighbours, where the clips'
// bodies are copied and only the overlaps and the sound are encoded.
#pragma once

#include "core/model/callbacks.h"
#include "core/model/defaults.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::exporter {

inline constexpr double DEFAULT_FADE_S = model::DEFAULT_FADE_S;
// Shorter fades are no fades: the clips are joined end to end.
inline constexpr double MIN_FADE_S = 0.001;
// A fade takes at most this share of either neighbour, so a clip's fade in and fade out
// never meet.
inline constexpr double MAX_FADE_SHARE = 0.45;
inline constexpr const char* CONCAT_LIST_NAME = "_concat_list.txt";
inline constexpr const char* NO_CLIPS_MESSAGE = "Keine Clips zum Zusammenfügen.";

// Joins `clips` in order into `out_path` by stream copy; the files must share codecs and
// stream layout. One clip is copied as it is. The list file "_concat_list.txt" beside the
// output exists only while ffmpeg runs. `on_progress` gets the fraction written of
// `out_seconds`, the length of the joined file when the caller knows it (0: only the end is
// reported). Throws NO_CLIPS_MESSAGE for an empty list and ProcessError for a failed run.
void concat_clips(const std::filesystem::path& ffmpeg,
                  const std::vector<std::filesystem::path>& clips,
                  const std::filesystem::path& out_path, const ProgressFn& on_progress = {},
                  double out_seconds = 0.0);

// Joins `clips` in order with fades of `fade_s` seconds into `out_path`. Only the overlaps
// are encoded, two clips at a time, and the sound in one audio-only graph, so memory does not
// grow with the number of clips. Clips cut with crossfade key frames (clip_cut) are copied as
// they are; others are encoded once to get them. Every clip needs an audio stream. One clip is
// copied as it is. Each fade is shortened to MAX_FADE_SHARE of its shorter neighbour (a "WARN: ..."
// line to `on_log` says so); when any fade is below MIN_FADE_S, the clips are joined end to end
// on the same path (whole pictures copied, the sound still through the audio graph).
// `on_progress` gets the fraction done, its ffmpeg runs weighted by the seconds each writes.
// Throws NO_CLIPS_MESSAGE for an empty list, and the error of a failed duration probe or ffmpeg
// run.
void build_highlights_crossfade(const std::filesystem::path& ffmpeg,
                                const std::filesystem::path& ffprobe,
                                const std::vector<std::filesystem::path>& clips,
                                const std::filesystem::path& out_path,
                                double fade_s = DEFAULT_FADE_S, const LogFn& on_log = {},
                                const ProgressFn& on_progress = {});

// Copies `video` into `out_path` with the chapters of the ffmpeg metadata file `chapters`
// (";FFMETADATA1"), so players and video sites can jump between them. Throws ProcessError.
void add_chapters(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                  const std::filesystem::path& chapters, const std::filesystem::path& out_path);

// Key frames to give a clip of `duration` s when it is cut (cut_clip), so that a crossfade
// join with fades up to `fade_s` copies its body instead of encoding the clip again.
std::vector<double> crossfade_key_frames(double duration, double fade_s);

// The fade between each pair of neighbours among clips of `durations` s: `fade_s`, shortened
// to MAX_FADE_SHARE of the shorter of the two. Whoever places things in the joined video (the
// chapters) needs the fades the join really makes.
std::vector<double> clamped_fades(const std::vector<double>& durations, double fade_s);

namespace detail {
// The joins' common start: no clips throw NO_CLIPS_MESSAGE, one clip is copied as it is (true:
// nothing left to join; `on_progress` then got 1.0).
bool joined_without_join(const std::filesystem::path& ffmpeg,
                         const std::vector<std::filesystem::path>& clips,
                         const std::filesystem::path& out_path, const ProgressFn& on_progress = {},
                         double out_seconds = 0.0);

// ffmpeg -y -i clip -c copy out: a single clip needs no join.
std::vector<std::string> copy_args(const std::filesystem::path& ffmpeg,
                                   const std::filesystem::path& clip,
                                   const std::filesystem::path& out_path);

// One tools::concat_list_entry per clip.
std::string concat_list_text(const std::vector<std::filesystem::path>& resolved_clips);

// What the concat demuxer logs when a file of the list cannot be opened. A later file that
// fails this way does not fail ffmpeg: it stops reading and exits with status 0.
inline constexpr const char* CONCAT_OPEN_FAILURE = "Impossible to open '";

// Runs a concat join like tools::run_ffmpeg_checked, and also fails (velmora::Error naming the
// file and the command) when ffmpeg reports a file it could not open but still exits with
// status 0.
void run_concat(const std::vector<std::string>& argv, double out_seconds = 0.0,
                const ProgressFn& on_progress = {});

std::vector<std::string> concat_args(const std::filesystem::path& ffmpeg,
                                     const std::filesystem::path& list_file,
                                     const std::filesystem::path& out_path);

} // namespace detail

} // namespace velmora::exporter
