// A temporary folder for a test; it needs nothing but the standard library and the core's
// UTF-8 paths, so the Windows tests use it as well.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it. The
// prefix is UTF-8 and may be any name ("Sitzung \u00df").
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "velmora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / fs::u8path(name); }

private:
    fs::path path_;
};

} // namespace velmora::testing
