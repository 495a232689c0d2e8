// A recording that is still being written: whether its container can be read before it is
// finished, whether its writer still holds it, and when following it has to end (the writer
// closed it, it stopped growing) or fail (truncated, deleted, replaced).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velmora::tools {

// Containers that can be read while written keep what a reader needs at their start (MKV,
// FLV, MPEG-TS, fragmented MP4/MOV). A plain MP4 or MOV writes its index at the end: nothing
// can be read from it until the recorder has finished.
enum class Container { followable, index_at_end, unknown };

// Told from the first bytes of the file; for MP4/MOV the top-level boxes are walked, so the
// caller passes what it read and a reader for later boxes' headers.
Container container_of_head(std::span<const unsigned char> head);
// Reads the file's first bytes and, for MP4/MOV, the headers of its top-level boxes.
Container container_of(const std::filesystem::path& file);

// Whether another program has the file open for writing. Linux: a read lease can only be
// taken while nobody writes. Windows: the file opens without shared writing only then.
// unknown where the system cannot tell (a network share, a file of another user).
enum class Writer { writing, closed, unknown };
Writer writer_of(const std::filesystem::path& file);

// What identifies the file behind a name: a recorder that starts again under the same name
// makes a new one.
struct FileState {
    bool exists = false;
    std::uintmax_t size = 0;
    std::uint64_t identity = 0; // inode (or the Windows file index) with its device
};
FileState file_state(const std::filesystem::path& file);

// Decides, from what the follower observes every so often, whether the recording still grows,
// has ended, or can no longer be followed. Pure: the caller passes the time.
class GrowthWatch {
public:
    // A file that has not grown for this long with a writer the system cannot see has ended.
    static constexpr double DEFAULT_IDLE_S = 60.0;
    // Recorders write every second or so: still for longer is a pause, or the end.
    static constexpr double STILL_S = 5.0;

    enum class Verdict {
        growing,   // new bytes within STILL_S
        paused,    // still, and the writer holds it: a paused recording, followed on
        waiting,   // still, and no writer seen: seconds_left() until the idle rule ends it
        ended,     // the writer closed it, it stayed still for the idle time, or finish_now()
        truncated, // shorter than before
        gone,      // deleted or renamed away
        replaced,  // another file under the same name
    };

    explicit GrowthWatch(double idle_s = DEFAULT_IDLE_S) : idle_s_(idle_s) {}

    Verdict observe(double t, const FileState& state, Writer writer);
    // Ends it now ("Finish now", or the first interrupt of the command line).
    void finish_now() { finish_ = true; }
    // While waiting: the seconds left until the idle rule ends it.
    double seconds_left(double t) const;
    std::uintmax_t size() const { return size_; }

private:
    double idle_s_;
    bool started_ = false;
    bool finish_ = false;
    std::uintmax_t size_ = 0;
    std::uint64_t identity_ = 0;
    double grown_t_ = 0.0;
};

} // namespace velmora::tools
