#include "core/tools/process.h"

#include "core/model/error.h"

#include <deque>

namespace velmora::tools {

bool Process::read_line(std::string& line) {
    // Lines are handed out as soon as their terminator arrives, so progress is live.
    for (;;) {
        const auto pos = buffer_.find_first_of("\r\n");
        if (pos != std::string::npos) {
            line.assign(buffer_, 0, pos);
            std::size_t skip = 1;
            if (buffer_[pos] == '\r' && pos + 1 < buffer_.size() && buffer_[pos + 1] == '\n') {
                skip = 2;
            } else if (buffer_[pos] == '\r' && pos + 1 == buffer_.size() && !eof_) {
                // A "\r" at the end of the buffer may be the first half of "\r\n".
                char more[4096];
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
        if (eof_) {
            if (buffer_.empty()) {
                return false;
            }
            line = std::move(buffer_);
            buffer_.clear();
            return true;
        }
        char chunk[4096];
        const auto n = read_some(chunk, sizeof chunk);
        if (n <= 0) {
            eof_ = true;
        } else {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

std::string Process::read_all() {
    std::string out = std::move(buffer_);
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

std::optional<CaptureResult> run_capture(const std::vector<std::string>& argv, StderrMode err) {
    ProcessConfig cfg;
    cfg.err = err;
    try {
        Process p(argv, cfg);
        CaptureResult r;
        r.output = p.read_all();
        r.exit_code = p.wait();
        return r;
    } catch (const Error&) {
        return std::nullopt;
    }
}

void run_checked(const std::vector<std::string>& argv) {
    ProcessConfig cfg;
    cfg.err = StderrMode::MergeIntoStdout;
    Process p(argv, cfg);
    // Keep only the last lines: an encode can print a lot, the end says what went wrong.
    std::deque<std::string> tail;
    std::string line;
    while (p.read_line(line)) {
        if (line.empty()) {
            continue;
        }
        tail.push_back(line);
        if (tail.size() > 12) {
            tail.pop_front();
        }
    }
    const int code = p.wait();
    if (code != 0) {
        std::string text;
        for (const auto& l : tail) {
            text += l.size() > 300 ? l.substr(0, 300) : l;
            text += '\n';
        }
        if (!text.empty()) {
            text.pop_back();
        }
        throw ProcessError(command_line_text(argv), code, text);
    }
}

} // namespace velmora::tools
