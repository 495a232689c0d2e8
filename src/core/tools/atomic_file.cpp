#include "core/tools/atomic_file.h"
#include "core/model/utf8_path.h"
#include "core/tools/temp_file.h"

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

void write_file_atomically(const fs::path& target, std::string_view content) {
    const TempFile temp(temp_sibling(target));
    {
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        if (!out) {
            throw Error("Cannot write " + to_utf8(target));
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            throw Error("Cannot write " + to_utf8(target));
        }
    }
    fs::rename(temp.path(), target);
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
    const TempFile temp(temp_sibling(target));
    fs::copy_file(source, temp.path(), fs::copy_options::overwrite_existing);
    std::error_code ec;
    const auto mtime = fs::last_write_time(source, ec);
    if (!ec) {
        fs::last_write_time(temp.path(), mtime, ec); // time stamps are a courtesy
    }
    fs::rename(temp.path(), target);
}

} // namespace velmora::tools
