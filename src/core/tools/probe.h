// What the system learns about a media file, all from ffprobe: duration, audio streams,
// first video stream. Best-effort probes answer empty instead of failing.
#pragma once

#include "core/tools/process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

struct AudioStreamInfo {
    int index = 0;     // among the audio streams, from 0
    int src_index = 0; // among all streams
    std::string codec;
    int channels = 0;
    std::string title; // "title" tag, else "handler_name", else ""

    friend bool operator==(const AudioStreamInfo&, const AudioStreamInfo&) = default;
};

struct VideoProps {
    bool known = false; // false: nothing is known, every field reads 0
    int w = 0;
    int h = 0;
    double fps = 0.0;      // the average rate
    double base_fps = 0.0; // the stream's base rate: the same in every part of a split recording,
                           // also of a variable frame rate
    std::string codec;
    // Where the picture begins and how long it runs, in the file's timestamps, and where the
    // file itself begins; each where the file says.
    std::optional<double> start_s;
    std::optional<double> duration_s;
    std::optional<double> file_start_s;
};

using Path = std::filesystem::path;

// Every probe runs under `limits` (a hung probe is killed). The best-effort ones answer empty
// for that as for any other failure.
std::optional<double> ffprobe_duration_seconds(const Path& ffprobe, const Path& video,
                                               const ChildLimits& limits = PROBE_LIMITS);
// Same probe, but every failure throws (velmora::Error, ProcessError, ProcessTimeout).
double ffprobe_stream_duration(const Path& ffprobe, const Path& path,
                               const ChildLimits& limits = PROBE_LIMITS);
std::vector<AudioStreamInfo> ffprobe_list_audio_streams(const Path& ffprobe, const Path& video,
                                                        const ChildLimits& limits = PROBE_LIMITS);
VideoProps ffprobe_video_props(const Path& ffprobe, const Path& video,
                               const ChildLimits& limits = PROBE_LIMITS);
bool ffprobe_has_audio(const Path& ffprobe, const Path& video,
                       const ChildLimits& limits = PROBE_LIMITS);

// The same two probes for a job's own check of a file. A file that ffprobe refuses is still
// an empty answer, but a reply that ffprobe gave (exit status 0) and that cannot be read is
// ffprobe's fault, not the file's: velmora::Error names ffprobe and the start of its reply.
VideoProps ffprobe_video_props_checked(const Path& ffprobe, const Path& video,
                                       const ChildLimits& limits = PROBE_LIMITS);
std::vector<AudioStreamInfo>
ffprobe_list_audio_streams_checked(const Path& ffprobe, const Path& video,
                                   const ChildLimits& limits = PROBE_LIMITS);
// The duration for a job's first look at a file: empty when ffprobe refuses the file or names
// no duration, but a probe that hangs throws ProcessTimeout (a recording on a dead network
// share must be named as such, not as "not a video").
std::optional<double> ffprobe_duration_checked(const Path& ffprobe, const Path& video,
                                               const ChildLimits& limits = PROBE_LIMITS);

// How many packets of the first video track can really be read, to the end of the data (not
// what the index promises): a demux of the whole input, no decode. Empty when ffprobe fails or
// takes longer than `limits` allow.
std::optional<long long> ffprobe_readable_video_packets(const Path& ffprobe, const Path& video,
                                                        const ChildLimits& limits);

// The first line of `ffmpeg -version` up to its copyright ("ffmpeg version 5.1.6-0+deb12u1"):
// another build may decode other frames. Empty when ffmpeg does not say.
std::string ffmpeg_version(const Path& ffmpeg);

// A rate as ffprobe writes it ("30000/1001") in frames per second; 0 for anything else.
double parse_frame_rate(const std::string& rate);

namespace detail {
// Command lines; the file's path is always absolute.
std::vector<std::string> duration_args(const Path& ffprobe, const Path& video);
std::vector<std::string> audio_streams_args(const Path& ffprobe, const Path& video);
std::vector<std::string> video_props_args(const Path& ffprobe, const Path& video);
// Parsers of the probe output, separate so that odd answers can be tested as data.
std::optional<double> parse_duration(const std::string& output);
std::vector<AudioStreamInfo> parse_audio_streams(const std::string& json_text);
VideoProps parse_video_props(const std::string& json_text);
// Drops bytes that are not valid UTF-8.
std::string drop_invalid_utf8(const std::string& s);
// Valid UTF-8 with its control characters (C0, DEL, C1) written as \xNN: a tool's reply in a
// message must not move the cursor, clear the terminal or break the line.
std::string printable(const std::string& s);
} // namespace detail

} // namespace velmora::tools
