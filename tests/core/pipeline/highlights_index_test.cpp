// The arithmetic and the lists of the highlights index: where each clip begins after the
// crossfades and an intro, the counted scores, and the chapter, CSV and metadata texts.
#include "core/pipeline/highlights_index.h"

#include <gtest/gtest.h>

namespace velmora::pipeline {
namespace {

using model::GoalEvent;

// Each start is the start before it plus that clip's length minus the fade they share. For lengths
// 10, 8, 10 and a fade of 0.5 this gives 0, then 0 + 10 - 0.5 = 9.5, then 9.5 + 8 - 0.5 = 17, and
// the total is 17 + 10 = 27.
TEST(HighlightsIndex, ClipsStartOneFadeBeforeTheEndOfTheClipBefore) {
    struct Case {
        const char* name;
        std::vector<double> lengths;
        double fade, lead_in;
        std::vector<double> starts;
        double total;
    };
    // With an intro of 4 s the first clip starts at exactly 4, so no fade is taken off between the
    // two. Around the 2 s clip the wanted 1.5 s fade shrinks to 0.9: 10 - 0.9 = 9.1, then 9.1 + 2
    // - 0.9 = 10.2. With no clips the total is the lead-in alone.
    const Case cases[] = {
        {"no fade", {10, 10, 10}, 0.0, 0.0, {0, 10, 20}, 30},
        {"fades overlap neighbours", {10, 8, 10}, 0.5, 0.0, {0, 9.5, 17}, 27},
        {"an intro comes first", {10, 10}, 0.5, 4.0, {4, 13.5}, 23.5},
        {"a short clip shortens its fades", {10, 2, 10}, 1.5, 0.0, {0, 9.1, 10.2}, 20.2},
        {"a fade below the least is none", {5, 5}, 0.0005, 0.0, {0, 5}, 10},
        {"one clip", {7}, 0.5, 0.0, {0}, 7},
        {"no clips", {}, 0.5, 3.0, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto starts = clip_starts(c.lengths, c.fade, c.lead_in);
        // Asserted, because the loop below indexes both lists by the same counter.
        ASSERT_EQ(starts.size(), c.starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i], c.starts[i], 1e-9) << i;
        }
        EXPECT_NEAR(joined_length(c.lengths, c.fade, c.lead_in), c.total, 1e-9);
    }
}

TEST(HighlightsIndex, ScoresAreCountedPerMatchWithTheUsersTeamFirst) {
    const auto goal = [](double t, const char* team, int match) {
        GoalEvent g;
        g.t = t;
        g.team = team;
        g.match = match;
        return g;
    };
    const std::vector<GoalEvent> goals = {goal(10, "MY", 1), goal(20, "OPP", 1), goal(30, "MY", 1),
                                          goal(40, "OPP", 2)};
    // There is one pair for each goal, holding the score after it. The fourth goal opens match 2,
    // so counting begins again at 0:0 and gives 0:1 instead of 2:2.
    EXPECT_EQ(counted_scores(goals),
              (std::vector<model::ScorePair>{{1, 0}, {1, 1}, {2, 1}, {0, 1}}));
}

TEST(HighlightsIndex, ChaptersCsvAndMetadataListTheSameClips) {
    std::vector<IndexedGoal> goals(2);
    goals[0] = {125.25, 5.0, 10.0, 1, 1, "MY", {1, 0}};
    goals[1] = {3725.5, 14.5, 10.0, 2, 2, "OPP", {0, 1}};
    // The equals sign in the title is deliberate: it has a meaning in the metadata format and must
    // be escaped there, while the plain chapter list keeps it as it is.
    const ChapterTitles titles{[](const IndexedGoal& g) {
                                   return "Goal " + std::to_string(g.number) + " = " +
                                          std::to_string(g.score.first) + ":" +
                                          std::to_string(g.score.second);
                               },
                               "Intro"};

    // Start times are cut to whole seconds, not rounded: 14.5 becomes 00:14. The second argument
    // is the length of the intro, which gets a chapter of its own at 00:00.
    EXPECT_EQ(chapters_text(goals, 5.0, titles),
              "00:00 Intro\n00:05 Goal 1 = 1:0\n00:14 Goal 2 = 0:1\n");
    // The CSV keeps milliseconds and plain seconds, unlike the chapter list, and the order of its
    // rows is that of the goals.
    EXPECT_EQ(goals_csv(goals), "recording_time,highlights_time,match,team,score\n"
                                "125.250,5.000,1,MY,1:0\n"
                                "3725.500,14.500,2,OPP,0:1\n");
    // Times are in milliseconds, as the timebase says. Each chapter ends where the next one
    // starts, 5000 and then 14500, and the last ends at the total length of 24.5 s, which is why
    // this call needs that length as well.
    EXPECT_EQ(ffmetadata_chapters(goals, 5.0, 24.5, titles),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5000\ntitle=Intro\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=5000\nEND=14500\ntitle=Goal 1 \\= 1:0\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=14500\nEND=24500\ntitle=Goal 2 \\= 0:1\n");

    // Without an intro the first goal is the chapter at 00:00.
    goals[0].highlights_t = 0.0;
    EXPECT_EQ(chapters_text({goals[0]}, 0.0, titles), "00:00 Goal 1 = 1:0\n");

    // Hours appear from 3600 s on and are not padded; below that the minutes are. 36125 is 10 *
    // 3600 + 2 * 60 + 5, hence 10:02:05. 59.99 must not round up to a full minute, and a negative
    // time is shown as zero.
    for (const auto& [seconds, text] :
         std::vector<std::pair<double, std::string>>{{0.0, "00:00"},
                                                     {59.99, "00:59"},
                                                     {61, "01:01"},
                                                     {3599, "59:59"},
                                                     {3600, "1:00:00"},
                                                     {36125, "10:02:05"},
                                                     {-3, "00:00"}}) {
        EXPECT_EQ(chapter_time(seconds), text) << seconds;
    }
}

} // namespace
} // namespace velmora::pipeline
