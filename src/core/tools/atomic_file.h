// Whole files. Files that reach a folder the user sees are written under a temporary name in
// the same folder and renamed over the target only when complete, so an older file is never
// lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::tools {

// The file's bytes, or none when it cannot be opened or read. Every file read whole is small:
// one of more than `cap` bytes (a video given by mistake, /dev/zero) throws velmora::Error
// naming it and the cap, after reading at most `cap` + 1 bytes.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::uintmax_t cap);

inline constexpr std::uintmax_t MIB = std::uintmax_t{1} << 20;

// A temporary sibling name for `target` (same folder, unique per process and call).
std::filesystem::path temp_sibling(const std::filesystem::path& target);

// Writes `content` to `target` via a temporary sibling, on disk before its rename. Throws a
// velmora::Error naming `target` on failure and leaves no temporary file behind.
void write_file_atomically(const std::filesystem::path& target, std::string_view content);

// Copies `source` to `temp` (a temporary sibling of `target`), keeping the modification time
// and on disk; the caller renames it over `target` or removes it. Throws a velmora::Error naming
// `target` on failure, with no partial copy left behind.
void copy_file_beside(const std::filesystem::path& source, const std::filesystem::path& temp,
                      const std::filesystem::path& target);

// Makes the file's contents durable (fsync): a rename of it over a target must never outlive,
// after a power cut or a crash of the system, the bytes it names. Throws a velmora::Error
// naming `target` (the file the caller means) when the system cannot.
void sync_file(const std::filesystem::path& file, const std::filesystem::path& target);

// Makes the renames and removals in `dir` durable; best-effort (Windows has no such call).
void sync_folder(const std::filesystem::path& dir) noexcept;

// Copies `source` over `target` via a temporary sibling, keeping the modification time.
// Throws a velmora::Error naming `target` on failure.
void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace velmora::tools
