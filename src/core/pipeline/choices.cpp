/*
 * Both parsers trim their text and fall back to a default instead of failing: stream "1", or the
 * row "oben" with the opponent's goals included. The goal choice and the two row texts passed in
 * go through lower_utf8 before they are compared. The functions keep no state between calls.
 */
#include "core/pipeline/choices.h"

#include "core/model/audio_token.h"
#include "core/model/text.h"
#include "core/pipeline/workdir.h"

#include <algorithm>
#include <cctype>

namespace velmora::pipeline {

std::string lower_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += model::ascii_lower(static_cast<char>(c));
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // U+00C0..U+00DE (but not U+00D7) lie 0x20 below their lower-case letters.
            auto next = static_cast<unsigned char>(s[i + 1]);
            // "Ä" is C3 84: its second byte becomes A4, which gives "ä". The lead byte stays the
            // same.
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                next = static_cast<unsigned char>(next + 0x20);
            }
            out += static_cast<char>(c);
            out += static_cast<char>(next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string parse_audio_mode(const std::string& label) {
    const std::string text = trim(label);
    if (text.empty()) {
        return "1";
    }
    const std::string word = text.substr(0, text.find_first_of(" \t\r\n\v\f"));
    if (word.find('+') != std::string::npos) {
        std::vector<std::string> numbers;
        std::string run;
        // Runs one step past the end so that a number at the end is stored too: "1+2" stores "2"
        // at i = 3. After three numbers the rest is ignored.
        for (std::size_t i = 0; i <= word.size() && numbers.size() < 3; ++i) {
            if (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) {
                run += word[i];
            } else if (!run.empty()) {
                numbers.push_back(run);
                run.clear();
            }
        }
        return numbers.size() < 2 ? "1" : model::audio_mix_token(numbers);
    }
    // The number as written: the job's check reads it.
    return model::all_digits(word) ? word : "1";
}

GoalSettings derive_goal_settings(const std::string& goal_mode, const std::string& top_text,
                                  const std::string& bottom_text) {
    // The fixed words must be written in lower case, since they are not lowered before the search.
    std::vector<std::string> home{"top", "oben", "home", "heim", "local", "domicile", "casa"};
    std::vector<std::string> away{"bottom",    "unten",          "away",      "ausw\u00e4rts",
                                  "visitante", "ext\u00e9rieur", "trasferta", "fora"};
    home.push_back(lower_utf8(top_text));
    away.push_back(lower_utf8(bottom_text));
    const std::string g = lower_utf8(trim(goal_mode));
    const auto has = [&g](const std::vector<std::string>& words) {
        // Omitted row texts put an empty word in both lists; without this test an empty choice
        // would match it as the top row.
        return !g.empty() && std::find(words.begin(), words.end(), g) != words.end();
    };
    if (has(home)) {
        return {"oben", false};
    }
    if (has(away)) {
        return {"unten", false};
    }
    return {"oben", true};
}

} // namespace velmora::pipeline
