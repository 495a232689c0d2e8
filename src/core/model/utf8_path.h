// Paths are std::filesystem::path, text is UTF-8 std::string; these two convert between them
// (C++20's u8string() gives char8_t, which the rest of the code does not speak).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline std::string to_utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline std::filesystem::path from_utf8(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

} // namespace velmora
