#include "app/log_words.h"

#include "app/i18n.h"

#include <QRegularExpression>

namespace velmora::app {

namespace {

// "[12:31] GOAL HOME": minutes are not wrapped into hours there.
const QRegularExpression& stamped() {
    static const QRegularExpression re(R"(^\[(\d+):(\d{2})\] (.+)$)");
    return re;
}

// Hours always, so that the times of a long session line up with those of its first hour.
QString clock(int seconds) {
    return QString("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

LogSentence step(const char* key) {
    return {{}, app::tr(key)};
}

} // namespace

std::optional<LogSentence> LogWords::read(const QString& line) {
    if (const auto m = stamped().match(line); m.hasMatch()) {
        const QString at = clock(m.captured(1).toInt() * 60 + m.captured(2).toInt());
        const QString what = m.captured(3);
        if (what.startsWith("MATCH ")) {
            return LogSentence{at, app::tr("log_match", {what.mid(6)})};
        }
        static const std::pair<const char*, const char*> EVENTS[] = {
            {"GOAL HOME", "log_goal_mine"},   {"GOAL GUEST", "log_goal_theirs"},
            {"KICKOFF_1", "log_kickoff"},     {"HT_START", "log_half_time"},
            {"KICKOFF_2", "log_second_half"}, {"FT", "log_full_time"},
        };
        for (const auto& [type, key] : EVENTS) {
            if (what == type) {
                return LogSentence{at, app::tr(key)};
            }
        }
        return std::nullopt; // the display shown and hidden: replays and menus, many of them
    }
    if (line == "Step 0") {
        *this = LogWords(); // a new job
        return step("log_job_started");
    }
    if (line == "Step 1") {
        return step("log_reading");
    }
    if (line == "Step 3") {
        return step("log_cutting");
    }
    // Without a time: the goal whose clip is cut now.
    if (line == "GOAL HOME" || line == "GOAL GUEST") {
        ++clips_;
        return LogSentence{{},
                           app::tr(line == "GOAL HOME" ? "log_clip_mine" : "log_clip_theirs",
                                   {QString::number(clips_)})};
    }
    if (line == "EXPORT") {
        return step("log_match_highlights");
    }
    if (line == "Step 4") {
        // Also the step of a job that found nothing to cut.
        return step(clips_ > 0 ? "log_joining" : "log_no_goals");
    }
    if (line == "Step 5") {
        return step("log_intro");
    }
    if (line == "Step 6") {
        return step("log_joining");
    }
    if (line == "Step 7") {
        // Twice per match: once is enough for a player.
        if (match_cuts_) {
            return std::nullopt;
        }
        match_cuts_ = true;
        return step("log_match_cuts");
    }
    if (line == "WARN") {
        return step("log_match_highlights_failed");
    }
    if (line == "WARN: match_cut failed") {
        return step("log_match_cut_failed");
    }
    static const QString EMPTY_CLIP =
        QString::fromUtf8("WARN: Clip 0KB/leer \u2192 \u00fcberspringe: ");
    if (line.startsWith(EMPTY_CLIP)) {
        const QString path = line.mid(EMPTY_CLIP.size());
        return LogSentence{{},
                           app::tr("log_clip_empty", {path.section('/', -1).section('\\', -1)})};
    }
    if (line.startsWith("WARN: ")) {
        return LogSentence{{}, app::tr("log_warning", {line.mid(6)})};
    }
    if (line.startsWith("ERROR: ")) {
        return LogSentence{{}, app::tr("log_error", {line.mid(7)})};
    }
    // The window's own first lines, and the lines a step writes for the record only.
    if (line == "Ready." || line == "Video Analyse." || line == "HUD" || line == "Step 2" ||
        line.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // The job's other lines come from its message catalogue: already words, in the language
    // of the window when they were written.
    return LogSentence{{}, line};
}

} // namespace velmora::app
