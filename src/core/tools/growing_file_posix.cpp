#include "core/tools/growing_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::tools {

Writer writer_of(const std::filesystem::path& file) {
#ifdef F_SETLEASE
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Writer::unknown;
    }
    // A read lease is refused with EAGAIN while any process has the file open for writing;
    // other refusals (another user's file, a file system without leases) tell nothing.
    Writer w = Writer::unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        w = Writer::closed;
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
        w = Writer::writing;
    }
    ::close(fd);
    return w;
#else
    (void)file;
    return Writer::unknown;
#endif
}

FileState file_state(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    return {true, static_cast<std::uintmax_t>(st.st_size),
            (static_cast<std::uint64_t>(st.st_dev) << 40) ^ static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace velmora::tools
