/*
 * Runs one table of second counts through both formatters, colon and dash: fractions are cut off
 * (59.999 gives 00:59), minutes run past 59 with no hours field, and a negative time becomes zero.
 */
#include "core/model/time_format.h"

#include <gtest/gtest.h>

namespace velmora::model {
namespace {

TEST(FmtTime, Table) {
    struct Case {
        double t;
        const char* text;
        const char* file;
    } cases[] = {
        {0.0, "00:00", "00-00"},      {59.999, "00:59", "00-59"}, {60.0, "01:00", "01-00"},
        {75.9, "01:15", "01-15"},     {3725.0, "62:05", "62-05"}, {6000.0, "100:00", "100-00"},
        {7500.0, "125:00", "125-00"}, {-3.0, "00:00", "00-00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt_time(c.t), c.text) << c.t;
        EXPECT_EQ(fmt_time_filename(c.t), c.file) << c.t;
    }
}

} // namespace
} // namespace velmora::model
