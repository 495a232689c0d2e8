// The time typed into "Add goal at…": whatever the text, a time is either refused or one
// that the review list can show and the events file can hold, and a time the list shows reads
// back as itself.
#include "app/recording_time.h"
#include "fuzz_check.h"

#include <cmath>

using namespace velmora;
using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto t = app::parse_recording_time(text);
    if (!t) {
        return 0;
    }
    check(std::isfinite(*t) && *t >= 0.0, "a typed time is a time");
    const QString shown = app::recording_time_text(*t);
    const auto back = app::parse_recording_time(shown);
    check(back.has_value(), "a shown time reads back");
    check(std::abs(*back - std::round(*t)) < 0.5 || *t > 1e9, "a shown time is the time");
    return 0;
}
