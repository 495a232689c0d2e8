/*
 * Works out where each goal clip lies in the joined highlights video and writes the texts that
 * list the clips. Start times and the total length are both taken from the same shortened fades,
 * so they agree with each other. One private chapter list feeds the text for video sites as well
 * as ffmpeg's metadata, which keeps the two in step. A caller has to fill each goal's
 * highlights_t, from clip_starts, before asking for the chapters or the CSV.
 */
#include "core/pipeline/highlights_index.h"

#include "core/model/utf8_path.h"

#include "core/export/join.h"
#include "core/model/events.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace velmora::pipeline {

namespace {

// The join's own fades: shortened to a share of the shorter neighbour, none below the least.
std::vector<double> join_fades(const std::vector<double>& lengths, double fade_s) {
    auto fades = exporter::clamped_fades(lengths, fade_s);
    for (double& f : fades) {
        // A fade under the minimum becomes a hard cut: it overlaps nothing, so nothing may be
        // subtracted for it.
        if (f < exporter::MIN_FADE_S) {
            f = 0.0;
        }
    }
    return fades;
}

struct Chapter {
    double start;
    std::string title;
};

std::vector<Chapter> chapters(const std::vector<IndexedGoal>& goals, double lead_in_s,
                              const ChapterTitles& titles) {
    std::vector<Chapter> list;
    // With no goals the intro's chapter is added even without a lead-in, so the list is never
    // empty.
    if (lead_in_s > 0.0 || goals.empty()) {
        list.push_back({0.0, titles.intro});
    }
    for (const auto& g : goals) {
        // Without an intro the first goal's chapter is pinned to 0.0, whatever its highlights_t
        // says.
        list.push_back({list.empty() ? 0.0 : g.highlights_t, titles.goal(g)});
    }
    return list;
}

// Values of ffmpeg's metadata file escape '=', ';', '#', '\' and line breaks.
std::string ffmetadata_value(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') {
            // The backslash goes in front and the character itself stays, a line break included.
            out += '\\';
        }
        out += c;
    }
    return out;
}

// A file name may hold commas and quotes.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // Quotes inside a quoted field are doubled: a"b,c becomes "a""b,c".
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

} // namespace

std::string score_text(const model::ScorePair& s) {
    return std::to_string(s.first) + ":" + std::to_string(s.second);
}

std::vector<model::ScorePair> counted_scores(const std::vector<model::GoalEvent>& goals) {
    std::map<int, model::ScorePair> by_match;
    std::vector<model::ScorePair> scores;
    for (const auto& g : goals) {
        // A match seen for the first time starts at 0:0. Goals MY, OPP in match 1 and then MY in
        // match 2 give 1:0, 1:1, 1:0.
        auto& s = by_match[g.match];
        (g.team == model::TEAM_MY ? s.first : s.second) += 1;
        scores.push_back(s);
    }
    return scores;
}

std::vector<double> clip_starts(const std::vector<double>& lengths, double fade_s,
                                double lead_in_s) {
    const auto fades = join_fades(lengths, fade_s);
    std::vector<double> starts;
    double t = lead_in_s;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (i > 0) {
            // fades[i - 1] is the overlap between clips i - 1 and i. Lengths 10, 8, 12 with
            // unshortened 1 s fades and a 5 s lead-in start at 5, 14 and 21.
            t += lengths[i - 1] - fades[i - 1];
        }
        starts.push_back(t);
    }
    return starts;
}

double joined_length(const std::vector<double>& lengths, double fade_s, double lead_in_s) {
    const auto fades = join_fades(lengths, fade_s);
    // Each overlap is counted once: 5 + 30 - 2 = 33 for the example in clip_starts, which is also
    // its last start plus the last length, 21 + 12.
    return lead_in_s + std::accumulate(lengths.begin(), lengths.end(), 0.0) -
           std::accumulate(fades.begin(), fades.end(), 0.0);
}

std::string chapter_time(double seconds) {
    // Negative times count as 0. 3725.9 becomes 3725, which gives "1:02:05".
    const long long total = static_cast<long long>(std::floor(std::max(0.0, seconds)));
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    const auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : two(m) + ":" + two(s);
}

std::string chapters_text(const std::vector<IndexedGoal>& goals, double lead_in_s,
                          const ChapterTitles& titles) {
    std::string out;
    for (const auto& c : chapters(goals, lead_in_s, titles)) {
        out += chapter_time(c.start) + " " + c.title + "\n";
    }
    return out;
}

std::string goals_csv(const std::vector<IndexedGoal>& goals,
                      const std::vector<model::SessionPart>& parts) {
    // Decides the header and the rows alike, so that both have the same number of columns.
    const bool several = parts.size() > 1;
    std::string out = "recording_time,highlights_time,match,team,score";
    out += several ? ",file,file_time\n" : "\n";
    for (const auto& g : goals) {
        out += model::dec(g.recording_t, 3) + "," + model::dec(g.highlights_t, 3) + "," +
               std::to_string(g.match) + "," + g.team + "," + score_text(g.score);
        if (several) {
            // k is the part that holds the goal and t the time within that part, not within the
            // session.
            const auto [k, t] = model::locate_in_session(parts, g.recording_t);
            out += "," + csv_field(to_utf8(from_utf8(parts[k].path).filename())) + "," +
                   model::dec(t, 3);
        }
        out += "\n";
    }
    return out;
}

std::string ffmetadata_chapters(const std::vector<IndexedGoal>& goals, double lead_in_s,
                                double total_s, const ChapterTitles& titles) {
    const auto list = chapters(goals, lead_in_s, titles);
    // Whole milliseconds, to match the TIMEBASE of 1/1000 written with each chapter.
    const auto ms = [](double s) { return std::to_string(std::llround(s * 1000.0)); };
    std::string out = ";FFMETADATA1\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double end = i + 1 < list.size() ? list[i + 1].start : total_s;
        out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + ms(list[i].start) +
               "\nEND=" + ms(std::max(end, list[i].start)) +
               "\ntitle=" + ffmetadata_value(list[i].title) + "\n";
    }
    return out;
}

} // namespace velmora::pipeline
