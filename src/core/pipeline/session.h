// The recording of a job: one file, or a session in several files that every tool reads as
// one input through a concat list in the run folder. Below the job everything sees one
// recording and times in the whole session; only the events file and goals.csv name a file.
#pragma once

#include "core/model/session_part.h"
#include "core/pipeline/job_checks.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::pipeline {

inline constexpr const char* SESSION_LIST_NAME = "_session.ffconcat";

struct Session {
    std::vector<model::SessionPart> parts;
    std::filesystem::path input; // what ffmpeg and ffprobe read
    RecordingFacts facts;        // the whole session: its length, the first file's tracks
    std::vector<std::string> warnings;
};

// The concat list of the parts, each with its length so that seeking goes straight to the
// right file. Throws velmora::Error for a path with a line break.
std::string session_list_text(const std::vector<model::SessionPart>& parts);

// Why `part` cannot follow `first` in one session (another frame size, frame rate, video
// codec or number of audio tracks), or "" when it fits.
std::string part_mismatch(const RecordingFacts& first, const RecordingFacts& part);

// Throws velmora::Error naming the first file that exists but is no regular file (a FIFO, a
// device, a socket): ffprobe would wait on it for minutes, or read forever. Links count as
// what they point to; a missing file is left to the probes to name.
void refuse_irregular_files(const std::vector<std::filesystem::path>& files);

// Throws velmora::Error naming both files when a file comes twice: the same path, another
// name of the same file (a hard link, the same device and inode) or a file of the same size
// and sampled content. Its goals would count twice, with a phantom at the join. A file that
// cannot be read is left to the probes to name.
void refuse_repeated_files(const std::vector<std::filesystem::path>& files);

// Probes and checks every file, in the order given, after refuse_repeated_files. Throws
// velmora::Error naming the first file that cannot be used, or that does not fit the first file and
// how. With several files `input` stays empty: nothing is written.
Session inspect_session(const std::filesystem::path& ffprobe,
                        const std::vector<std::filesystem::path>& files);

// The same, and with several files the concat list is written into `run_dir`.
Session open_session(const std::filesystem::path& ffprobe,
                     const std::vector<std::filesystem::path>& files,
                     const std::filesystem::path& run_dir);

} // namespace velmora::pipeline
