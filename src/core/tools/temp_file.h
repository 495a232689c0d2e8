// A temporary file lives only while the work that needs it runs: this guard removes it when
// its scope ends, on success and on failure (one renamed into place is simply gone by then).
#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora::tools {

class TempFile {
public:
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec); // already gone, or cannot go: nothing to report
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace velmora::tools
