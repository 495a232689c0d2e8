// The log in a player's words: each line of a job as events.log keeps it ("Step 3",
// "[12:31] GOAL HOME") read into a sentence in the window's language, with the recording's
// time where the line has one. Lines that tell a player nothing ("HUD", "Step 2") have none.
// No score is told: a goal of the user's team that the analysis catches up after a replay
// has no line, so a count of the lines would be wrong.
#pragma once

#include <QString>

#include <optional>

namespace velmora::app {

struct LogSentence {
    QString time; // where in the recording ("0:12:31"), or empty for a step of the job
    QString text;
    friend bool operator==(const LogSentence&, const LogSentence&) = default;
};

// Reads a log from its first line on: the count of clips carries from one line to the next,
// and "Step 0" begins a new job.
class LogWords {
public:
    std::optional<LogSentence> read(const QString& line);

private:
    int clips_ = 0;
    bool match_cuts_ = false; // told once per job
};

} // namespace velmora::app
