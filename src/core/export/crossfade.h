// How crossfade highlights are assembled in bounded memory: the clips' bodies are copied, only
// the short pieces where two clips overlap are encoded (two inputs each), and the sound is
// mixed in one audio-only graph. These are the pure parts of that plan, kept apart so that they
// can be tested as data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::exporter::detail {

// What a clip's video offers to a stream-copy cut: its length and its key frames (seconds,
// ascending), and whether it has B-frames, which make such cuts inexact.
struct ClipVideo {
    double duration = 0.0;
    double fps = 0.0;
    int timescale = 0;
    bool has_b_frames = true;
    std::vector<double> key_frames;
};

// Reads that from the clip's packets (no decoding). Throws ProcessError when ffprobe fails.
ClipVideo probe_clip_video(const std::filesystem::path& ffprobe, const std::filesystem::path& clip);

// The fades between neighbours rounded to whole frames (at least one), so that every piece
// and every copied body has a whole number of frames.
std::vector<double> frame_fades(const std::vector<double>& fades, double fps);

// Where each clip's copied body begins (`in`) and ends (`out`): `in` the first key frame at
// or after the fade into it, `out` the last one at or before the fade out of it. The first
// clip begins at 0, the last ends at its end. No value when a clip lacks such key frames.
struct Cut {
    double in = 0.0;
    double out = 0.0;
};
std::optional<std::vector<Cut>> plan_cuts(const std::vector<ClipVideo>& clips,
                                          const std::vector<double>& fades);

// Where two neighbours overlap: the tail of the first from its cut out, cross-faded into the
// head of the second up to its cut in, and encoded like the clips.
struct Overlap {
    double from = 0.0;         // the first clip's cut out
    double tail = 0.0;         // seconds of the first clip from there to its end
    long long head_frames = 0; // frames of the second clip up to its cut in
    double head = 0.0;         // the second clip's cut in
    double fade = 0.0;
    double length = 0.0; // of the encoded piece
    int timescale = 0;   // the first clip's, kept so that the copied bodies fit
};

// The whole join as data. Clips whose key frames allow no exact cuts are first encoded once
// with them (`encode_clips`); the cuts and the overlaps are then planned again from those.
struct JoinPlan {
    std::vector<double> durations;
    std::vector<double> fades;         // between neighbours, in whole frames; 0 end to end
    std::vector<std::string> warnings; // a fade shortened to fit its clips
    bool end_to_end = false;           // no fades: whole pictures copied, the sound joined
    bool encode_clips = false;
    double widest_fade = 0.0; // the key frames that encoding gives every clip
    std::vector<Cut> cuts;    // empty while the clips are still to be encoded
    std::vector<Overlap> overlaps;
    double length = 0.0; // of the joined file
};

// Plans the join of clips with fades of `fade_s`: each fade is shortened to MAX_FADE_SHARE of
// its shorter neighbour, and when any is below MIN_FADE_S the clips are joined end to end.
JoinPlan plan_join(const std::vector<ClipVideo>& clips, double fade_s);

// After the clips were encoded: the same fades, the cuts and overlaps of the new clips. False
// when they still allow no exact cuts.
bool plan_cuts_again(JoinPlan& plan, const std::vector<ClipVideo>& clips);

// The concat list of the picture: body 0, piece 0, body 1, piece 1, …, body n-1, each body
// with the in and out points that differ from its clip's start and end (`durations`). Empty
// bodies are left out. Throws velmora::Error for a path with a line break.
std::string crossfade_list_text(const std::vector<std::filesystem::path>& clips,
                                const std::vector<double>& durations,
                                const std::vector<std::filesystem::path>& pieces,
                                const std::vector<Cut>& cuts);

// The sound of the highlights: each clip's audio made exactly as long as its picture
// (`durations`), so that sound and picture never drift apart, then neighbours cross-faded by
// `fades`, or joined end to end when there are no fades.
std::string audio_graph(const std::vector<double>& durations, const std::vector<double>& fades);

// A time for a concat list or -ss: to the microsecond, rounded to nearest (an in point on a
// key frame seeks exactly to it) or down (an out point stops before the frame at that time).
std::string seek_time(double seconds);
std::string out_time(double seconds);

} // namespace velmora::exporter::detail
