// Copies a recording that is still being written into a sink as it grows, and ends the copy
// where the recording ends: what a decoder reading its standard input is fed while the
// recorder writes. The end is told by the file (its writer, its growth), never by the reader.
#pragma once

#include "core/model/error.h"
#include "core/tools/growing_file.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>

namespace velmora::tools {

class CancelFlag;

struct FollowStatus {
    GrowthWatch::Verdict verdict = GrowthWatch::Verdict::growing;
    std::uintmax_t bytes = 0;  // copied so far
    double seconds_left = 0.0; // while waiting: until the idle rule ends it
};

struct FollowOptions {
    double poll_s = 0.5;
    double idle_s = GrowthWatch::DEFAULT_IDLE_S;
    // Called after every look at the file, on the copying thread.
    std::function<void(const FollowStatus&)> on_status;
    // Set from any thread: "Finish now" (what was recorded is delivered).
    const std::atomic<bool>* finish = nullptr;
    // Set from any thread: the copy stops at once, as when the reader has gone.
    const std::atomic<bool>* stop = nullptr;
    CancelFlag* cancel = nullptr;
};

// The recording was cut short, deleted or replaced while followed; the message says which.
class FollowFailed : public Error {
public:
    using Error::Error;
};

// A sink takes bytes and says false once nobody reads them any more.
using ByteSink = std::function<bool(const char* data, std::size_t size)>;

// Copies `file` into `sink` until the recording has ended, its last bytes included, and
// returns the bytes copied. Throws FollowFailed when the file is cut short, deleted or
// replaced while followed (what was copied stays copied), and Cancelled once `cancel` is set.
// Returns early when the sink stops reading or `stop` is set.
std::uintmax_t follow_file(const std::filesystem::path& file, const ByteSink& sink,
                           const FollowOptions& options = {});

} // namespace velmora::tools
