/*
 * Trims, lower-cases, checks and shortens strings byte by byte, independent of the locale.
 */
#include "core/model/text.h"

#include <algorithm>

namespace velmora::model {

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(ws);
    // Empty or all-blank text ends here, as substr from npos would throw.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string cut_middle(const std::string& s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) {
        return s;
    }
    // The end of a command or a log line (output path, reason) gets the larger share.
    std::size_t head = max_bytes * 2 / 5;
    // For 100 bytes and a limit of 50, head is 20 and tail 70, so 50 bytes are cut.
    std::size_t tail = s.size() - (max_bytes - head);
    // head only moves back and tail only forward, so the kept parts never outgrow max_bytes; the
    // note comes on top.
    while (head > 0 && utf8_continuation(s[head])) {
        --head;
    }
    while (tail < s.size() && utf8_continuation(s[tail])) {
        ++tail;
    }
    return s.substr(0, head) + " \u2026[" + std::to_string(tail - head) + " bytes cut]\u2026 " +
           s.substr(tail);
}

} // namespace velmora::model
