/*
 * Checks how texts picked or typed by a user become settings: an audio label becomes a token, and
 * a team text, read beside the two side names, becomes goal settings.
 */
#include "core/pipeline/choices.h"

#include <gtest/gtest.h>

namespace velmora::pipeline {
namespace {

// The number must stand alone, so "3a - x" falls back to "1"; "1+" names one stream and is no mix,
// and a fourth stream is dropped.
TEST(Choices, AudioLabels) {
    struct Case {
        const char* label;
        const char* token;
    } cases[] = {
        {"", "1"},
        {"  ", "1"},
        {"2 - Mic", "2"},
        {"1+2", "mix_1_2"},
        {"1+2+3", "mix_1_2_3"},
        {"1+2+3+4", "mix_1_2_3"},
        {"1+", "1"},
        {"12 - aac (2ch)", "12"},
        {"Game", "1"},
        {" 3 ", "3"},
        {"3a - x", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_audio_mode(c.label), c.token) << c.label;
    }
}

// Case folding has to cover Ä as well as ASCII letters. Empty text gives the same result as
// "Alle".
TEST(Choices, GoalSettings) {
    struct Case {
        const char* text;
        const char* top;
        const char* bottom;
        GoalSettings expected;
    } cases[] = {
        {"Heim", "Home", "Away", {"oben", false}},
        {" HOME ", "", "", {"oben", false}},
        {"Auswärts", "", "", {"unten", false}},
        {"AUSWÄRTS", "", "", {"unten", false}},
        {"Extérieur", "", "", {"unten", false}},
        {"Squadra A", "Squadra A", "Squadra B", {"oben", false}},
        {"Squadra B", "Squadra A", "Squadra B", {"unten", false}},
        {"Alle", "Heim", "Auswärts", {"oben", true}},
        {"", "", "", {"oben", true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derive_goal_settings(c.text, c.top, c.bottom), c.expected) << c.text;
    }
}

} // namespace
} // namespace velmora::pipeline
