/*
 * Holds the platform-independent part of Process and the helpers that run a child to its end. The
 * reading methods share `buffer_` and `eof_`: each serves bytes left over from an earlier call
 * first, then asks read_some(), and `eof_` stays set once the output has ended. ms_left() turns
 * the two limits into one deadline, and timed_out() kills the child before it throws. The capture
 * functions and run_checked() drain the output before they call wait(), because wait() reads no
 * standard output and a child blocked on a full pipe would never exit.
 */
#include "core/tools/process.h"

#include "core/model/error.h"
#include "core/model/text.h"
#include "core/tools/cancel.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace velmora::tools {

namespace {

// The version banner that ffmpeg and ffprobe print first: never the reason of a failure.
bool banner_line(const std::string& line) {
    if (line.starts_with("ffmpeg version ") || line.starts_with("ffprobe version ") ||
        line.starts_with("  built with ") || line.starts_with("  configuration: ")) {
        return true;
    }
    if (!line.starts_with("  lib")) {
        return false;
    }
    // The search starts at 2 to skip the indent. "  libavutil  1. 2. 3 / 1. 2. 3" has a slash and
    // nothing but digits, dots and spaces after the name, so it is banner; "  libfoo: cannot open"
    // has letters there and is kept.
    const auto name_end = line.find(' ', 2);
    return name_end != std::string::npos && line.find('/', name_end) != std::string::npos &&
           line.find_first_not_of(" 0123456789./", name_end) == std::string::npos;
}

} // namespace

// `mutex` guards `tail`, which the reader thread fills while the owner may call error_tail().
struct Process::ErrorReader {
    mutable std::mutex mutex;
    OutputTail tail;
    std::thread thread;
};

// Call this once the child's standard error is ready to read, as the thread starts at once. It
// captures the pointees of `err_` and `impl_`, not `this`: moving a Process leaves both objects
// where they are. Both must outlive the thread, hence the join in the destructor.
void Process::start_error_reader() {
    err_ = std::make_shared<ErrorReader>();
    err_->thread = std::thread([reader = err_.get(), child = impl_.get()] {
        std::string pending;
        const auto add = [reader](const std::string& line) {
            const std::lock_guard lock(reader->mutex);
            reader->tail.add(line);
        };
        char buf[4096];
        for (;;) {
            const long long n = detail::read_child_stderr(*child, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            for (long long i = 0; i < n; ++i) {
                // Either byte ends a line and empty lines are dropped, so "\r\n" yields one line,
                // not two.
                if (buf[i] == '\n' || buf[i] == '\r') {
                    if (!pending.empty()) {
                        add(pending);
                        pending.clear();
                    }
                } else if (pending.size() < MAX_LINE_BYTES) {
                    // Beyond MAX_LINE_BYTES the rest of the line is discarded up to its
                    // terminator; read_line() hands it out in pieces instead.
                    pending.push_back(buf[i]);
                }
            }
        }
        if (!pending.empty()) {
            add(pending);
        }
    });
}

// The joinable() test lets wait() and the destructor both call this. The join returns once the
// reader has met the end of standard error.
void Process::join_error_reader() noexcept {
    if (err_ && err_->thread.joinable()) {
        err_->thread.join();
    }
}

std::string Process::error_tail() const {
    if (!err_) {
        return {};
    }
    const std::lock_guard lock(err_->mutex);
    return err_->tail.text();
}

long long Process::ms_left() const {
    using std::chrono::milliseconds;
    // -1 stands for "no limit yet", so the first deadline replaces it and the second can only
    // lower it. With 200 ms of stall and 50 ms of total left the result is 50.
    long long left = -1;
    const auto now = Clock::now();
    const auto until = [&](Clock::time_point from, milliseconds limit) {
        // Rounded up: 0 only once the limit has really passed.
        const auto ms = std::chrono::ceil<milliseconds>(from + limit - now).count();
        const long long clamped = std::max<long long>(0, ms);
        left = left < 0 ? clamped : std::min(left, clamped);
    };
    if (limits_.stall.count() > 0) {
        until(last_output_, limits_.stall);
    }
    if (limits_.total.count() > 0) {
        until(started_, limits_.total);
    }
    return left;
}

void Process::timed_out() {
    // The limit whose deadline came first is the one that fired.
    const bool total_passed =
        limits_.total.count() > 0 &&
        (limits_.stall.count() == 0 || started_ + limits_.total <= last_output_ + limits_.stall);
    // kill() reaps the child, so the wait() below finds it finished and returns its code without
    // checking the limits again, which would lead back here.
    kill();
    const auto limit = total_passed ? limits_.total : limits_.stall;
    throw ProcessTimeout(command_, wait(), std::chrono::duration<double>(limit).count(),
                         !total_passed);
}

bool Process::read_line(std::string& line) {
    // Lines are handed out as soon as their terminator arrives, so progress is live.
    std::size_t searched = 0; // what this call has already looked through
    for (;;) {
        // `searched` spares a second look at old bytes when a long line arrives in many reads. It
        // holds for this call only, since returning a line shifts the buffer.
        const auto pos = buffer_.find_first_of("\r\n", searched);
        if (pos != std::string::npos) {
            line.assign(buffer_, 0, pos);
            std::size_t skip = 1;
            if (buffer_[pos] == '\r' && pos + 1 < buffer_.size() && buffer_[pos + 1] == '\n') {
                skip = 2;
            } else if (buffer_[pos] == '\r' && pos + 1 == buffer_.size() && !eof_) {
                // A "\r" at the end of the buffer may be the first half of "\r\n".
                char more[4096];
                // After more bytes arrive the loop finds the same "\r" again, now with its
                // successor in view. Without this a "\r\n" split between two reads would give an
                // extra empty line.
                const auto n = read_some(more, sizeof more);
                if (n > 0) {
                    buffer_.append(more, static_cast<std::size_t>(n));
                    continue;
                }
                eof_ = true;
            }
            buffer_.erase(0, pos + skip);
            return true;
        }
        // Past the bound, not at it: the byte after a piece must be there to see whether
        // the piece would end inside a character.
        if (eof_ || buffer_.size() > MAX_LINE_BYTES) {
            if (buffer_.empty()) {
                return false;
            }
            // A UTF-8 character has at most three continuation bytes, hence three steps back. If a
            // three-byte character starts at 65535, byte 65536 is a continuation, so the cut moves
            // to 65535 and the whole character goes into the next piece. A remainder that fits is
            // taken whole, because `cut` then equals the size.
            std::size_t cut = std::min(buffer_.size(), MAX_LINE_BYTES);
            for (int back = 0; back < 3 && cut > 1 && cut < buffer_.size() &&
                               model::utf8_continuation(buffer_[cut]);
                 ++back) {
                --cut; // a piece ends between characters
            }
            line.assign(buffer_, 0, cut);
            buffer_.erase(0, cut);
            return true;
        }
        searched = buffer_.size();
        char chunk[4096];
        const auto n = read_some(chunk, sizeof chunk);
        if (n <= 0) {
            eof_ = true;
        } else {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

std::size_t Process::read_bytes(char* buf, std::size_t size) {
    // An earlier read_line() may have read past its line, so those bytes must come out first or
    // the data would be out of order.
    std::size_t got = std::min(size, buffer_.size());
    std::copy_n(buffer_.begin(), got, buf);
    buffer_.erase(0, got);
    while (got < size && !eof_) {
        const auto n = read_some(buf + got, size - got);
        if (n <= 0) {
            eof_ = true;
        } else {
            got += static_cast<std::size_t>(n);
        }
    }
    return got;
}

void Process::terminate() noexcept {
    if (impl_) {
        detail::terminate_child(*impl_);
    }
}

std::string Process::read_all() {
    std::string out = std::move(buffer_);
    // A moved-from string has no guaranteed content; clearing it keeps the same bytes from being
    // handed out twice.
    buffer_.clear();
    char chunk[65536];
    while (!eof_) {
        const auto n = read_some(chunk, sizeof chunk);
        if (n <= 0) {
            eof_ = true;
        } else {
            out.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return out;
}

bool Process::read_chunk(std::string& chunk) {
    if (!buffer_.empty()) {
        chunk = std::move(buffer_);
        buffer_.clear();
        return true;
    }
    char buf[65536];
    // Once `eof_` is set the source is not asked again, so repeated calls at the end keep
    // returning false.
    const auto n = eof_ ? 0 : read_some(buf, sizeof buf);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    chunk.assign(buf, static_cast<std::size_t>(n));
    return true;
}

std::string single_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

// An empty argument is quoted too and shows as '', otherwise it would vanish from the text.
std::string command_line_text(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) {
        if (!out.empty()) {
            out += ' ';
        }
        const bool plain =
            !a.empty() && a.find_first_of(" \t\"'\\$`;&|<>()*?[]{}!#~") == std::string::npos;
        if (plain) {
            out += a;
        } else {
            out += single_quoted(a);
        }
    }
    return out;
}

std::string windows_command_line(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) {
        if (!out.empty()) {
            out += ' ';
        }
        if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
            out += a;
            continue;
        }
        out += '"';
        // A run of backslashes is held back until the next character shows whether it must be
        // doubled. One backslash before a quote becomes three and the quote; before a letter it
        // stays one. An argument ending in one, such as C:\my dir\, ends in two before the closing
        // quote.
        std::size_t backslashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Backslashes before a quote are doubled, and the quote itself escaped.
                out.append(backslashes * 2 + 1, '\\');
            } else {
                out.append(backslashes, '\\');
            }
            backslashes = 0;
            out += c;
        }
        // Trailing backslashes are doubled so the closing quote stays a quote.
        out.append(backslashes * 2, '\\');
        out += '"';
    }
    return out;
}

// The lower bounds, 1 line and 20 bytes, also apply to smaller arguments, zero included.
OutputTail::OutputTail(std::size_t max_lines, std::size_t max_line_chars)
    : max_lines_(std::max<std::size_t>(1, max_lines)),
      max_line_chars_(std::max<std::size_t>(20, max_line_chars)) {}

void OutputTail::add(const std::string& line) {
    if (line.find_first_not_of(" \t") == std::string::npos || banner_line(line)) {
        return;
    }
    // A long line keeps its start (often a path) and its end (often the reason).
    lines_.push_back(model::cut_middle(line, max_line_chars_));
    // Only lines that passed the filter above count as dropped. With a limit of 12, 15 such lines
    // leave the last 12 and a note of 3.
    if (lines_.size() > max_lines_) {
        lines_.pop_front();
        ++dropped_;
    }
}

std::string OutputTail::text() const {
    std::string out;
    if (dropped_ > 0) {
        out = "\u2026[" + std::to_string(dropped_) + " earlier lines cut]";
    }
    for (const auto& l : lines_) {
        out += (out.empty() ? "" : "\n") + l;
    }
    return out;
}

std::string text_tail(const std::string& text, std::size_t max_bytes, std::size_t cut_before) {
    if (text.size() <= max_bytes && cut_before == 0) {
        return text;
    }
    // The start moves forward to a character boundary, so the note counts those bytes as well: of
    // 5000 bytes with a limit of 4096, `from` is 904, or 906 if two continuation bytes stand
    // there. The note itself comes on top of `max_bytes`.
    std::size_t from = text.size() > max_bytes ? text.size() - max_bytes : 0;
    while (from < text.size() && model::utf8_continuation(text[from])) {
        ++from;
    }
    return "\u2026[" + std::to_string(from + cut_before) + " bytes cut]\n" + text.substr(from);
}

namespace {

std::optional<CaptureResult> capture(const std::vector<std::string>& argv, StderrMode err,
                                     const ChildLimits& limits, bool throw_on_start) {
    ProcessConfig cfg;
    cfg.err = err;
    cfg.limits = limits;
    std::optional<Process> p;
    try {
        // Only the start lies inside the try. A ProcessTimeout from the reads or the wait below
        // reaches the caller whatever `throw_on_start` says.
        p.emplace(argv, cfg);
    } catch (const Error&) {
        if (throw_on_start) {
            throw;
        }
        return std::nullopt;
    }
    CaptureResult r;
    for (std::string chunk; p->read_chunk(chunk);) {
        // `output` never grows past CAPTURE_MAX_BYTES, so this subtraction cannot wrap. Output
        // beyond it is still read, and counted in `cut_bytes`, so the child can finish writing.
        const std::size_t room = CAPTURE_MAX_BYTES - r.output.size();
        const std::size_t take = std::min(room, chunk.size());
        r.output.append(chunk, 0, take);
        r.cut_bytes += chunk.size() - take;
        r.tail += chunk;
        // Trimming only past twice the size avoids moving the tail for every small chunk; the step
        // after the loop brings it down to MESSAGE_TAIL_BYTES. A tail of 9000 bytes loses 4904
        // here and keeps 4096.
        if (r.tail.size() > 2 * MESSAGE_TAIL_BYTES) {
            r.tail.erase(0, r.tail.size() - MESSAGE_TAIL_BYTES);
        }
    }
    if (r.tail.size() > MESSAGE_TAIL_BYTES) {
        r.tail.erase(0, r.tail.size() - MESSAGE_TAIL_BYTES);
    }
    r.exit_code = p->wait();
    return r;
}

} // namespace

std::optional<CaptureResult> run_capture(const std::vector<std::string>& argv, StderrMode err,
                                         const ChildLimits& limits) {
    return capture(argv, err, limits, false);
}

CaptureResult run_capture_checked(const std::vector<std::string>& argv, StderrMode err,
                                  const ChildLimits& limits) {
    // The dereference is sound because, with `true`, a failed start throws instead of returning no
    // value.
    return *capture(argv, err, limits, true);
}

void run_checked(const std::vector<std::string>& argv, const ChildLimits& limits) {
    ProcessConfig cfg;
    // Errors join the one stream that is read here, so the tail holds them in place among the
    // other lines.
    cfg.err = StderrMode::MergeIntoStdout;
    cfg.limits = limits;
    Process p(argv, cfg);
    // Keep only the last lines: an encode can print a lot, the end says what went wrong.
    OutputTail tail;
    for (std::string line; p.read_line(line);) {
        tail.add(line);
    }
    const int code = p.wait();
    if (code != 0) {
        throw ProcessError(command_line_text(argv), code, tail.text());
    }
}

} // namespace velmora::tools
