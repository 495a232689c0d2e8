// Small text helpers shared by every module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::model {

// A byte inside a UTF-8 character, after its first: never the start of a character.
inline bool utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// ASCII letters in lower case, whatever the locale; other bytes (UTF-8 included) unchanged.
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view s);

// White space removed at both ends.
std::string trim(const std::string& s);

// At least one character, and only the ASCII digits 0 to 9 (no sign, no space).
bool all_digits(std::string_view s);

// `s` unchanged when it has at most `max_bytes`, else its start and its larger end, together
// `max_bytes` long, around a note of how many bytes were left out. Never cuts a UTF-8
// character.
std::string cut_middle(const std::string& s, std::size_t max_bytes);

} // namespace velmora::model
