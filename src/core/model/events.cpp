/*
 * Keeps an event's details as a list of key and value pairs searched from the front, and holds
 * helpers that format and read such values. The constructor also writes through set(), so a
 * repeated key keeps its first place and takes the last value. find() gives null for an absent
 * key.
 */
#include "core/model/events.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace velmora::model {

Payload::Payload(std::initializer_list<Item> items) {
    for (const auto& [k, v] : items) {
        set(k, v);
    }
}

void Payload::set(const std::string& key, PayloadValue value) {
    for (auto& item : items_) {
        if (item.first == key) {
            item.second = std::move(value);
            return;
        }
    }
    items_.emplace_back(key, std::move(value));
}

const PayloadValue* Payload::find(std::string_view key) const {
    for (const auto& item : items_) {
        if (item.first == key) {
            return &item.second;
        }
    }
    return nullptr;
}

std::string side_upper(std::string_view side) {
    std::string out(side);
    for (char& c : out) {
        // toupper is undefined for most negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast to unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view other_side(std::string_view side) {
    // Anything other than SIDE_TOP, not just SIDE_BOTTOM, yields SIDE_TOP.
    return side == SIDE_TOP ? SIDE_BOTTOM : SIDE_TOP;
}

std::string event_type::baseline(std::string_view side) {
    return std::string(BASELINE_PREFIX) + side_upper(side);
}

long long match_number_or_one(const Payload& payload) {
    long long n = 0;
    if (const auto* v = payload.find("match")) {
        if (const auto* i = std::get_if<long long>(v)) {
            n = *i;
        } else if (const auto* s = std::get_if<std::string>(v)) {
            // from_chars skips no blanks and takes no plus sign, so both are removed first: " +3 "
            // gives 3.
            std::string_view t = *s;
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) {
                t.remove_prefix(1);
            }
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) {
                t.remove_suffix(1);
            }
            if (!t.empty() && t.front() == '+') {
                t.remove_prefix(1);
            }
            // "3a" has already stored 3 when the end check fails, hence the reset. A number too
            // large uses up its digits but leaves n at 0, so it also ends as 1.
            if (std::from_chars(t.data(), t.data() + t.size(), n).ptr != t.data() + t.size()) {
                n = 0;
            }
        }
    }
    return n == 0 ? 1 : n;
}

std::string dec(double value, int digits) {
    // to_chars ignores the locale: a German desktop must not turn 0.125 into 0,125.
    char buf[400];
    // In fixed form the largest double has 309 digits before the point, so 400 characters leave
    // room for over 80 decimals.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

} // namespace velmora::model
