#include "core/tools/atomic_file.h"
#include "core/model/utf8_path.h"

#include "core/model/error.h"

#include <atomic>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#define VELMORA_GETPID _getpid
#else
#include <unistd.h>
#define VELMORA_GETPID getpid
#endif

namespace velmora::tools {

namespace fs = std::filesystem;

fs::path temp_sibling(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    tmp += ".part-" + std::to_string(VELMORA_GETPID()) + "-" + std::to_string(counter++);
    return tmp;
}

namespace {
// Removes the temporary file unless the write went through.
struct TempGuard {
    fs::path path;
    bool keep = false;
    ~TempGuard() {
        if (!keep) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
};
} // namespace

void write_file_atomically(const fs::path& target, std::string_view content) {
    TempGuard guard{temp_sibling(target)};
    {
        std::ofstream out(guard.path, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw Error("Cannot write " + to_utf8(target));
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            throw Error("Cannot write " + to_utf8(target));
        }
    }
    fs::rename(guard.path, target);
    guard.keep = true;
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
    TempGuard guard{temp_sibling(target)};
    fs::copy_file(source, guard.path, fs::copy_options::overwrite_existing);
    std::error_code ec;
    const auto mtime = fs::last_write_time(source, ec);
    if (!ec) {
        fs::last_write_time(guard.path, mtime, ec); // time stamps are a courtesy
    }
    fs::rename(guard.path, target);
    guard.keep = true;
}

} // namespace velmora::tools
