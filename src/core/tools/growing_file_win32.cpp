/*
 * Answers, through file handles opened and closed within each call, whether a writer still holds a
 * file and which file a name stands for now, the two facts GrowthWatch::observe judges by.
 */
#include "core/tools/growing_file.h"

#include <windows.h>

namespace velmora::tools {

Writer writer_of(const std::filesystem::path& file) {
    // Without FILE_SHARE_WRITE the open fails while another handle may write.
    HANDLE h =
        CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return Writer::closed;
    }
    // Only a sharing violation points to a conflicting handle; a missing file or denied access
    // tells nothing about a writer.
    return GetLastError() == ERROR_SHARING_VIOLATION ? Writer::writing : Writer::unknown;
}

FileState file_state(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.wstring().c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The volume
    // serial is mixed in because a file index is unique only within its volume.
    return {true, (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            index ^ (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 40)};
}

} // namespace velmora::tools
