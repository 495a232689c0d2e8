// Finding ffmpeg and ffprobe: beside the running program or in the application folder
// first, then on the executable search path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

namespace detail {
// Executable folder, unpack folder (where the platform has one), then app_dir; absolute,
// links resolved, without repeats.
std::vector<std::filesystem::path> runtime_search_dirs(const std::filesystem::path& app_dir);
// Folders whose lookup must not fail the search; injectable for tests.
std::vector<std::filesystem::path>
runtime_search_dirs(const std::filesystem::path& app_dir,
                    const std::optional<std::filesystem::path>& exe_dir,
                    const std::optional<std::filesystem::path>& unpack_dir);
std::optional<std::filesystem::path> resolve_tool(const std::string& name,
                                                  const std::vector<std::filesystem::path>& dirs);
} // namespace detail

// The folder of the running executable, if it can be found.
std::optional<std::filesystem::path> executable_dir();

// An environment variable as UTF-8 text, or none when unset or empty. Windows reads the wide
// environment, so a folder named with "ü" survives whatever the code page.
std::optional<std::string> env_utf8(const char* name);

// Searches PATH for a program, with the platform's executable extensions.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

std::optional<std::filesystem::path> resolve_ffmpeg(const std::filesystem::path& app_dir);
std::optional<std::filesystem::path> resolve_ffprobe(const std::filesystem::path& app_dir);

} // namespace velmora::tools
