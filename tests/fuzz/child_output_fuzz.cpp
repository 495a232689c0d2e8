// How a child's output becomes lines: Process::read_line on its standard output (ffmpeg's
// progress blocks, a probe's answer) and the reader of its standard error behind
// error_tail() (the reason quoted in error messages). The input is what the child writes; a
// real child (cat) writes it through a real pipe.
#include "core/model/text.h"
#include "core/tools/process.h"
#include "fuzz_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace velmora;
using velmora::fuzz::check;
using velmora::fuzz::read_lines;
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) {
        all += l;
    }
    return all;
}

// What error_tail() quotes: the non-empty lines, each at most MAX_LINE_BYTES long.
std::string expected_tail(const std::string& text) {
    tools::OutputTail tail;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) {
                tail.add(line);
            }
            line.clear();
        } else if (line.size() < tools::MAX_LINE_BYTES) {
            line += c;
        }
    }
    if (!line.empty()) {
        tail.add(line);
    }
    return tail.text();
}

struct Setup {
    fs::path file =
        fs::temp_directory_path() / ("velmora-fuzz-child-" + std::to_string(getpid()) + ".out");
    ~Setup() {
        std::error_code ec;
        fs::remove(file, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Setup setup;
    const std::string text = fuzz::text_of(data, size);
    {
        std::error_code ec;
        fs::remove(setup.file, ec);
        std::ofstream(setup.file, std::ios::binary) << text;
    }

    tools::Process out({"cat", setup.file.string()});
    std::vector<std::string> lines;
    for (std::string line; out.read_line(line);) {
        lines.push_back(line);
    }
    check(out.wait() == 0, "cat ends well");
    const auto want = read_lines(text);
    const bool long_line = std::any_of(want.begin(), want.end(), [](const std::string& l) {
        return l.size() >= tools::MAX_LINE_BYTES;
    });
    if (!long_line) {
        check(lines == want, "the child's lines are the lines written");
    } else {
        // Where such a line is cut depends on how the pipe hands out its bytes; only that no
        // byte is lost, and that no piece grows much past the bound, is fixed.
        check(joined(lines) == joined(want), "the pieces of a long line are the line");
        for (const auto& l : lines) {
            check(l.size() < tools::MAX_LINE_BYTES + 4096, "a piece keeps near its bound");
            check(!fuzz::valid_utf8(text) || fuzz::valid_utf8(l), "a piece is whole characters");
        }
    }

    tools::ProcessConfig cfg;
    cfg.out = tools::StdoutMode::Null;
    cfg.err = tools::StderrMode::Tail;
    tools::Process err({"sh", "-c", "cat \"$0\" >&2", setup.file.string()}, cfg);
    check(err.wait() == 0, "cat ends well");
    check(err.error_tail() == expected_tail(text), "the error tail is the last lines written");
    return 0;
}
