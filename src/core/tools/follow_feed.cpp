/*
 * Polls a file that is still growing and hands its new bytes to a sink until GrowthWatch gives the
 * verdict that it has ended. Each round checks the caller's flags, looks at the file's state and
 * writer, and only then copies, so the ending verdict is still followed by one last copy. A file
 * cut short, gone or replaced raises FollowFailed before that round copies anything.
 */
#include "core/tools/follow_feed.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/tools/cancel.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::tools {

namespace {

constexpr std::size_t CHUNK = 1 << 20;

bool set(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load();
}

} // namespace

std::uintmax_t follow_file(const std::filesystem::path& file, const ByteSink& sink,
                           const FollowOptions& options) {
    using Clock = std::chrono::steady_clock;
    const std::string name = to_utf8(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FollowFailed(model::message(model::Msg::follow_gone, {name}));
    }
    const auto start = Clock::now();
    GrowthWatch watch(options.idle_s);
    std::vector<char> buf(CHUNK);
    std::uintmax_t copied = 0;
    // Everything the stream holds now; false once the sink stopped reading.
    const auto copy_available = [&] {
        for (;;) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0) {
                // A refused chunk is left out of the count, so the returned total holds only what
                // the sink accepted.
                if (!sink(buf.data(), got)) {
                    return false;
                }
                copied += got;
            }
            // A short read has met the end and set the stream's eof and fail bits, which would
            // block later reads. With 2.5 MiB new, the reads give 1, 1 and 0.5 MiB and the third
            // ends the round; with exactly 2 MiB, the third gives 0 and skips the sink.
            if (got < buf.size()) {
                in.clear(); // at the end for now: it grows on
                return true;
            }
        }
    };
    for (;;) {
        // Checked before stop: with both set, the call throws instead of returning a count.
        if (options.cancel != nullptr) {
            options.cancel->throw_if_cancelled();
        }
        if (set(options.stop)) {
            return copied;
        }
        // Does not return here, so this round still copies what the file holds.
        if (set(options.finish)) {
            watch.finish_now();
        }
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const FileState state = file_state(file);
        const Writer writer = state.exists ? writer_of(file) : Writer::unknown;
        const auto verdict = watch.observe(t, state, writer);
        using V = GrowthWatch::Verdict;
        switch (verdict) {
        case V::truncated:
            throw FollowFailed(
                model::message(model::Msg::follow_truncated,
                               {name, std::to_string(watch.size()), std::to_string(state.size)}));
        case V::gone:
            throw FollowFailed(model::message(model::Msg::follow_gone, {name}));
        case V::replaced:
            throw FollowFailed(model::message(model::Msg::follow_replaced, {name}));
        default:
            break;
        }
        // After the writer closed, the stream is read to its end: bytes written between the
        // look at the size and the close are in it.
        if (!copy_available()) {
            return copied;
        }
        if (options.on_status) {
            options.on_status(
                {verdict, copied, verdict == V::waiting ? watch.seconds_left(t) : 0.0});
        }
        if (verdict == V::ended) {
            return copied;
        }
        // A flag set during this sleep is noticed only after it, by default up to 0.5 s later.
        std::this_thread::sleep_for(std::chrono::duration<double>(options.poll_s));
    }
}

} // namespace velmora::tools
