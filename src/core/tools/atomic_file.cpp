/*
 * Reads small files whole under a size cap, and replaces files by filling a temporary sibling,
 * syncing it and renaming it over the target. That order matters: until the rename the old target
 * is untouched, and by then the new bytes are complete and on disk. Write and copy errors name the
 * target, since the temporary name would mean nothing to the user.
 */
#include "core/tools/atomic_file.h"
#include "core/model/utf8_path.h"
#include "core/tools/temp_file.h"

#include "core/model/error.h"
#include "core/model/messages.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define VELMORA_GETPID _getpid
#else
#include <fcntl.h>
#include <unistd.h>
#define VELMORA_GETPID getpid
#endif

namespace velmora::tools {

namespace fs = std::filesystem;

// The process id keeps processes apart and the atomic counter keeps calls and threads of one
// process apart: in process 812, a.csv gives a.csv.part-812-0, then a.csv.part-812-1. Sharing the
// target's folder lets the rename replace it in one step instead of crossing file systems.
fs::path temp_sibling(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    tmp += ".part-" + std::to_string(VELMORA_GETPID()) + "-" + std::to_string(counter++);
    return tmp;
}

std::optional<std::string> read_file_bytes(const fs::path& path, std::uintmax_t cap) {
    const auto too_big = [&] {
        // The cap is told in MiB, rounded up: 1,500,000 bytes reads as 2, and 10 bytes as 1 rather
        // than 0.
        return Error(model::message(model::Msg::file_too_big,
                                    {to_utf8(path), std::to_string((cap + MIB - 1) / MIB)}));
    };
    std::error_code ec;
    // A failing file_size returns the largest uintmax_t, which exceeds nearly every cap; testing
    // ec last keeps that from passing for a huge file.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > cap && !ec) {
        throw too_big();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Devices and pipes state no size: the cap holds while reading too.
    std::string bytes;
    std::array<char, 64 << 10> chunk{};
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually falls short and fails the stream, yet gcount still holds its
        // bytes, so they are appended before the loop tests the stream.
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > cap) {
            throw too_big();
        }
    }
    // Reaching the end sets eofbit and failbit too; only badbit tells a real read error.
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The reason a stream left in errno; streams promise none, so an unknown one is an I/O error.
std::error_code last_stream_error() {
    const int err = errno;
    return err != 0 ? std::error_code(err, std::generic_category())
                    : std::make_error_code(std::errc::io_error);
}

} // namespace

void sync_file(const fs::path& file, const fs::path& target) {
#ifdef _WIN32
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw file_error(
            target, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    }
    const bool ok = ::FlushFileBuffers(h) != 0;
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        throw file_error(target, std::error_code(static_cast<int>(err), std::system_category()));
    }
#else
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw file_error(target, std::error_code(errno, std::generic_category()));
    }
    const int rc = ::fsync(fd);
    // Saved before close, which may overwrite errno; the Windows branch keeps GetLastError for the
    // same reason.
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        throw file_error(target, std::error_code(err, std::generic_category()));
    }
#endif
}

void sync_folder(const fs::path& dir) noexcept {
#ifndef _WIN32
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // a folder that cannot be synced still holds its renames
        ::close(fd);
    }
#else
    (void)dir; // NTFS journals its renames
#endif
}

void write_file_atomically(const fs::path& target, std::string_view content) {
    const TempFile temp(temp_sibling(target));
    {
        // Cleared so that a failure is not explained by an error left over from an earlier call.
        errno = 0;
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        if (!out) {
            throw file_error(target, last_stream_error());
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Flushing brings out write errors of buffered bytes while they can still be checked; the
        // destructor would swallow them.
        out.flush();
        if (!out) {
            throw file_error(target, last_stream_error());
        }
    }
    // The inner block has closed the stream by now, so nothing is left to write, and Windows does
    // not refuse the rename over an open handle.
    sync_file(temp.path(), target);
    std::error_code ec;
    fs::rename(temp.path(), target, ec);
    if (ec) {
        throw file_error(target, ec);
    }
}

void copy_file_beside(const fs::path& source, const fs::path& temp, const fs::path& target) {
    std::error_code ec;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        // A copy cut short by a full disk may say only "Input/output error".
        std::error_code space_ec;
        // Measured while the partial copy still takes its space; removing it first could hide that
        // the disk was full. The removal below reports into space_ec, so ec keeps the cause.
        const auto space = fs::space(temp.parent_path(), space_ec);
        const auto size = fs::file_size(source, space_ec);
        if (!space_ec && space.available < size) {
            ec = std::make_error_code(std::errc::no_space_on_device);
        }
        fs::remove(temp, space_ec);
        throw file_error(target, ec);
    }
    const auto mtime = fs::last_write_time(source, ec);
    if (!ec) {
        fs::last_write_time(temp, mtime, ec); // time stamps are a courtesy
    }
    try {
        sync_file(temp, target);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
    const TempFile temp(temp_sibling(target));
    copy_file_beside(source, temp.path(), target);
    std::error_code ec;
    fs::rename(temp.path(), target, ec);
    if (ec) {
        throw file_error(target, ec);
    }
}

} // namespace velmora::tools
