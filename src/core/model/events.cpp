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
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view other_side(std::string_view side) {
    return side == SIDE_TOP ? SIDE_BOTTOM : SIDE_TOP;
}

std::string event_type::baseline(std::string_view side) {
    return std::string(BASELINE_PREFIX) + side_upper(side);
}

std::string dec(double value, int digits) {
    // to_chars ignores the locale: a German desktop must not turn 0.125 into 0,125.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

} // namespace velmora::model
