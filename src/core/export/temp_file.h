// Temporary files of a join (the concat list, the normalised intro parts) live only while
// the join runs: this guard removes one when its scope ends, on success and on failure.
#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora::exporter::detail {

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

} // namespace velmora::exporter::detail
