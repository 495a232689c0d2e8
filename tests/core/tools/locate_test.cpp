/*
 * Checks how the ffmpeg and ffprobe programs are found: first as shipped .exe files in an ordered
 * list of folders, then under their plain name on PATH. Most tests build a small folder tree from
 * stub files and point PATH at it for their own scope; the last one relies on the tools installed
 * on the machine.
 */
#include "core/tools/locate.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// Creates missing parent folders first, since an ofstream would otherwise fail silently. The stub
// is never run; its name and permission bits are what count.
void touch(const fs::path& p, bool executable = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    if (executable) {
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    }
}

// Sets PATH for the scope of a test.
struct ScopedPath {
    std::string old;
    explicit ScopedPath(const std::string& value)
        : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", old.c_str(), 1); }
};

TEST(Locate, SearchDirsInOrderWithoutRepeats) {
    TempDir t;
    fs::create_directories(t / "exe");
    fs::create_directories(t / "app");
    // The application folder is the first argument but comes last in the result. exe and
    // exe/../exe are the same folder once made canonical, so it appears once.
    const auto dirs = detail::runtime_search_dirs(t / "app", t / "exe", t / "exe/../exe");
    EXPECT_EQ(dirs, (std::vector<fs::path>{fs::canonical(t / "exe"), fs::canonical(t / "app")}));
    const auto only_app = detail::runtime_search_dirs(t / "app", std::nullopt, std::nullopt);
    EXPECT_EQ(only_app, (std::vector<fs::path>{fs::canonical(t / "app")}));
    EXPECT_EQ(detail::runtime_search_dirs(t / "app").back(), fs::canonical(t / "app"));
}

TEST(Locate, ShippedProgramWinsOverLaterDirsAndPath) {
    TempDir t;
    // The shipped files are not marked executable and are still accepted; the one on PATH needs
    // the bit.
    touch(t / "exe/ffmpeg.exe");
    touch(t / "app/ffmpeg.exe");
    touch(t / "bin/ffmpeg", true);
    ScopedPath path((t / "bin").string());
    const std::vector<fs::path> dirs{t / "exe", t / "app"};
    EXPECT_EQ(detail::resolve_tool("ffmpeg", dirs), t / "exe/ffmpeg.exe");
    fs::remove(t / "exe/ffmpeg.exe");
    EXPECT_EQ(detail::resolve_tool("ffmpeg", dirs), t / "app/ffmpeg.exe");
    fs::remove(t / "app/ffmpeg.exe");
    EXPECT_EQ(detail::resolve_tool("ffmpeg", dirs), t / "bin/ffmpeg");
}

TEST(Locate, PathSearchNeedsARunnableFile) {
    TempDir t;
    touch(t / "a/ffprobe");                  // not executable
    // Folders normally carry the execute bit, so a permission check alone would accept this one.
    fs::create_directories(t / "b/ffprobe"); // a folder
    ScopedPath path((t / "a").string() + ":" + (t / "b").string());
    EXPECT_FALSE(find_on_path("ffprobe"));
    EXPECT_FALSE(resolve_ffprobe(t / "app"));
    touch(t / "c/ffprobe", true);
    // Destroyed before path, so PATH goes back in two steps to its original value.
    ScopedPath path2((t / "a").string() + ":" + (t / "c").string());
    EXPECT_EQ(resolve_ffprobe(t / "app"), t / "c/ffprobe");
}

TEST(Locate, RealToolsAreFoundOnPath) {
    EXPECT_TRUE(resolve_ffmpeg(fs::temp_directory_path()));
    EXPECT_TRUE(resolve_ffprobe(fs::temp_directory_path()));
}

} // namespace
} // namespace velmora::tools
