// The Windows code of the core, run for real under wine: child processes started with
// CreateProcessW (arguments quoted by the MSVCRT rules, hidden window), tool location beside
// the program and on a PATH with non-ASCII folders, atomic writes over existing files, and the
// per-user folders under APPDATA.
#include "core/model/utf8_path.h"
#include "core/pipeline/user_folders.h"
#include "core/tools/atomic_file.h"
#include "core/tools/growing_file.h"
#include "core/tools/locate.h"
#include "core/tools/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The helper programs must lie in the test program's own folder; the current folder is used only
// when that folder is unknown. Other tests take this path's parent to find the sibling helpers.
fs::path echo_program() {
    return tools::executable_dir().value_or(fs::current_path()) / "velmora_echo_args.exe";
}

// The name is widened char by char, which holds for ASCII names only. The value goes through the
// wide call, so folders with umlauts reach the environment whatever the ANSI code page. An empty
// value removes the variable.
void set_env(const char* name, const fs::path& value) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    _wputenv_s(wide_name.c_str(), value.wstring().c_str());
}

// A failed read gives the same empty string as an empty file, so compare the result with non-empty
// text only.
std::string read_all(const fs::path& p) {
    return tools::read_file_bytes(p, 64 * tools::MIB).value_or("");
}

TEST(WindowsProcess, ArgumentsArriveAsGivenAndTheWindowIsHidden) {
    // Each entry strains one quoting rule. The empty one vanishes unless it is quoted. In the one
    // with two backslashes before a quote, both are doubled and one more escapes the quote, so
    // five backslashes stand before it on the command line.
    const std::vector<std::string> args = {"plain",
                                           "with space",
                                           "quote\"inside",
                                           "trailing\\",
                                           "trailing space\\ ",
                                           "",
                                           "back\\\\\"quote",
                                           "Spielabend_M\u00fcnchen.mp4",
                                           "tab\there"};
    // The program path comes first but is not echoed, so neither the expected text nor the exit
    // code counts it.
    std::vector<std::string> argv{to_utf8(echo_program())};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = tools::run_capture(argv);
    ASSERT_TRUE(r.has_value());
    std::string expected;
    for (const auto& a : args) {
        // The brackets make an empty argument visible, as <>, and show blanks at either end.
        expected += "<" + a + ">\n";
    }
    expected += "shown=hidden\n";
    std::string output = r->output;
    // A child writing in text mode ends its lines with CR LF; the expected text has LF alone.
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    EXPECT_EQ(output, expected);
    // The helper returns the number of its arguments, here 9, so this also shows that exit codes
    // get through.
    EXPECT_EQ(r->exit_code, static_cast<int>(args.size()));
}

// The reason of a child whose standard output carries data: its standard error, apart.
TEST(WindowsProcess, StandardErrorIsKeptApartAsTheReason) {
    tools::ProcessConfig cfg;
    cfg.err = tools::StderrMode::Tail;
    tools::Process child({to_utf8(echo_program()), "x"}, cfg);
    // Output is drained before the wait, since a child blocked on a full pipe would not exit.
    const std::string out = child.read_all();
    EXPECT_EQ(child.wait(), 1);
    EXPECT_NE(out.find("<x>"), std::string::npos);
    EXPECT_EQ(out.find("echo_args"), std::string::npos);
    EXPECT_EQ(child.error_tail(), "echo_args: done");
}

// A kill, as cancel and the watchdog make it, ends what the child started too.
TEST(WindowsProcess, AKillEndsTheChildsWorkers) {
    const fs::path tool = echo_program().parent_path() / "velmora_spawn_worker.exe";
    tools::Process child({to_utf8(tool)}, tools::ProcessConfig{});
    std::string line;
    char c = 0;
    // Read byte by byte up to the line end: a read to the end of the stream could block for as
    // long as a process holds the pipe open.
    while (child.read_bytes(&c, 1) == 1 && c != '\n') {
        line += c;
    }
    // The line is the worker's process id in decimal. A CR left at its end does no harm, as stoul
    // stops at the first character that is no digit.
    const DWORD worker = static_cast<DWORD>(std::stoul(line));
    // Opened before the kill: the handle keeps the process object, so the id cannot pass to
    // another process and the wait below works even if the worker has already ended.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, worker);
    ASSERT_NE(h, nullptr);
    child.kill();
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST(WindowsProcess, ProgramsWithTheManifestGetTheirArgumentsAsUtf8) {
    const fs::path narrow = echo_program().parent_path() / "velmora_echo_narrow.exe";
    const auto r = tools::run_capture({to_utf8(narrow), "Spielabend_M\u00fcnchen.mp4"});
    ASSERT_TRUE(r.has_value());
    std::string output = r->output;
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    // "Spielabend_München.mp4" as UTF-8 bytes: "ü" is c3 bc.
    EXPECT_EQ(output, "cp=65001\n537069656c6162656e645f4dc3bc6e6368656e2e6d7034\n");
}

TEST(WindowsLocate, ToolsBesideTheProgramAndOnANonAsciiPath) {
    const testing::TempDir beside("velmora tools \u00e4");
    // The echo helper stands in under the tool's name; it is looked up here, not run.
    fs::copy_file(echo_program(), beside.path() / "ffmpeg.exe");
    EXPECT_EQ(tools::detail::resolve_tool("ffmpeg", {beside.path()}), beside.path() / "ffmpeg.exe");

    const testing::TempDir on_path("Werkzeug \u00fc");
    fs::copy_file(echo_program(), on_path.path() / "ffprobe.exe");
    const auto old_path = tools::env_utf8("PATH").value_or("");
    // The folder goes in front, so that it wins over an ffprobe installed elsewhere on the PATH.
    set_env("PATH", from_utf8(to_utf8(on_path.path()) + ";" + old_path));
    const auto found = tools::find_on_path("ffprobe");
    // Restored before the assertion, because a failing ASSERT leaves the test at once and later
    // tests would inherit the changed PATH.
    set_env("PATH", from_utf8(old_path));
    ASSERT_TRUE(found.has_value());
    // Compares the files themselves, as the found path may be spelled differently.
    EXPECT_TRUE(fs::equivalent(*found, on_path.path() / "ffprobe.exe"));
}

TEST(WindowsFiles, AtomicWritesReplaceAnExistingFileUnderANonAsciiName) {
    const testing::TempDir dir("Sitzung \u00df");
    const fs::path target = dir.path() / from_utf8("highlights_M\u00fcnchen.txt");
    tools::write_file_atomically(target, "first");
    tools::write_file_atomically(target, "second");
    EXPECT_EQ(read_all(target), "second");
    const fs::path copy = dir.path() / from_utf8("Kopie \u00e9.txt");
    // The unnamed stream closes at the end of this statement, so it holds no handle on the file
    // when the copy replaces it.
    std::ofstream(copy, std::ios::binary) << "old";
    tools::copy_file_atomically(target, copy);
    EXPECT_EQ(read_all(copy), "second");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2); // no temporary file left behind
}

TEST(WindowsFiles, TheUserFoldersAreUnderAppdataThenLocalAppdataThenHome) {
    const testing::TempDir dir("AppData \u00f6");
    const char* const names[] = {"APPDATA", "LOCALAPPDATA", "HOME", "USERPROFILE",
                                 "XDG_CONFIG_HOME"};
    std::vector<std::string> saved;
    for (const char* name : names) {
        // An unset variable is saved as an empty string, which set_env turns back into unset at
        // the end.
        saved.push_back(tools::env_utf8(name).value_or(""));
    }
    // One value per name, a folder under `dir`; null: unset. The XDG folders are Linux's only.
    const struct {
        const char* values[5];
        const char* base;
    } cases[] = {
        {{"roaming", "local", "home", "profile", "xdg"}, "roaming"},
        {{nullptr, "local", "home", "profile", "xdg"}, "local"},
        {{nullptr, nullptr, "home", "profile", "xdg"}, "home"},
        {{nullptr, nullptr, nullptr, "profile", "xdg"}, "profile"},
        {{nullptr, nullptr, nullptr, nullptr, "xdg"}, nullptr},
    };
    // Each case drops one more variable from the front. In the third, both AppData names are unset
    // and "home" decides, although "profile" is set too. The checks are EXPECTs, so a failure
    // still reaches the restoring loop below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base ? c.base : "none");
        for (std::size_t i = 0; i < std::size(names); ++i) {
            // All five names are written in every round, so nothing stays over from the case
            // before.
            set_env(names[i], c.values[i] ? dir.path() / c.values[i] : fs::path()); // empty unsets
        }
        const auto settings = pipeline::settings_folder();
        const auto analyses = pipeline::analyses_folder();
        if (c.base) {
            const fs::path expected = dir.path() / c.base / "OrdaneGroup" / "Velmora";
            EXPECT_EQ(settings, expected);
            EXPECT_EQ(analyses, expected / "analyses");
        } else {
            EXPECT_FALSE(settings.has_value());
            EXPECT_FALSE(analyses.has_value());
        }
        EXPECT_FALSE(pipeline::former_settings_folder().has_value()); // nothing moved here
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        set_env(names[i], from_utf8(saved[i]));
    }
}

// A recorder holds its file with write access: opening it without shared writing is refused
// until the recorder closes it.
TEST(WindowsFiles, AWriterIsSeenUntilItClosesTheFile) {
    testing::TempDir dir;
    const fs::path file = dir.path() / L"aufnahme-\u00e4.mkv";
    // Held by pointer so that the test chooses the moment of closing, with reset() below.
    auto writer = std::make_unique<std::ofstream>(file, std::ios::binary);
    *writer << "bytes";
    // Moves the five bytes from the stream's buffer into the file while it stays open.
    writer->flush();
    EXPECT_EQ(tools::writer_of(file), tools::Writer::writing);
    // Taken now because its identity is compared below, after another file has taken over the
    // name.
    const tools::FileState open = tools::file_state(file);
    EXPECT_TRUE(open.exists);
    writer.reset();
    EXPECT_EQ(tools::writer_of(file), tools::Writer::closed);
    EXPECT_EQ(tools::file_state(file).size, 5u);
    // Another file moved over the name (made while the first still exists).
    std::ofstream(dir.path() / L"neu.mkv", std::ios::binary) << "other bytes";
    fs::rename(dir.path() / L"neu.mkv", file);
    EXPECT_NE(tools::file_state(file).identity, open.identity);
    // A folder does not count as an existing file.
    EXPECT_FALSE(tools::file_state(dir.path()).exists);
}

} // namespace
} // namespace velmora
