#include "core/model/events.h"

#include <cctype>
#include <cmath>
#include <cstdio>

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
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return buf;
}

} // namespace velmora::model
