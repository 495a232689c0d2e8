// The recording field: the path of the recording (typed, browsed or dropped, one file or the
// parts of a split session) and the line under it that tells at once, not after an hour of
// analysis, what is wrong with the recording or how long the session is.
#pragma once

#include "app/background_work.h"
#include "app/bound_var.h"

#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTimer;

namespace velmora::app {

class FieldHelp;
class InfoButton;
class RoundedButton;
class RoundedEntry;

class RecordingField : public QWidget {
    Q_OBJECT
public:
    // Shows and edits `path`; the probe is the ffprobe found from `app_dir`. F1 on the field
    // opens its help through `help`.
    RecordingField(QWidget* parent, StringVar& path, std::filesystem::path app_dir,
                   FieldHelp& help);
    ~RecordingField() override;

    // Files of one session in the order of their names: the first in the field, the others
    // following it. Emits taken() before the check starts.
    void take(const QStringList& files);
    // The files after the one in the field, while the field holds the first of them.
    std::vector<std::string> next_parts() const;
    // Checks the field now: a missing path and a folder at once, the probe on a background
    // thread. Typing checks a moment later.
    void check();
    // The browse dialog.
    void pick();
    // The answer line's session summary; empty hides it.
    void show_session_summary(const QString& text);
    // The check has given its answer for what the field holds now.
    bool checked() const;

    RoundedEntry* entry() const { return entry_; }
    InfoButton* info() const { return info_; }
    QLabel* flag() const { return flag_; }
    QLabel* session() const { return session_; }

signals:
    // Files were put into the field (before their check).
    void taken();
    // The check found `files` usable.
    void usable(const std::vector<std::filesystem::path>& files);
    // The labels of the recording's sound tracks, as the probe found them.
    void audio_found(const QStringList& labels);

protected:
    void changeEvent(QEvent* event) override;

private:
    void show_flag(const QString& text);

    StringVar& path_;
    std::filesystem::path app_dir_;
    QLabel* label_ = nullptr;
    RoundedEntry* entry_ = nullptr;
    RoundedButton* browse_ = nullptr;
    InfoButton* info_ = nullptr;
    QLabel* flag_ = nullptr;    // what is wrong with the chosen recording, if anything
    QLabel* session_ = nullptr; // "3 files, 1:12:40" for a session in several files

    // A session chosen as several files: the first (as the field showed it) and the others.
    QString first_;
    std::vector<std::string> next_parts_;

    // Typing restarts the timer; an answer that comes back after a newer check started is
    // dropped; closing kills a running probe.
    QTimer* timer_ = nullptr;
    int generation_ = 0;
    int answered_ = 0;            // the generation whose answer was shown last
    BackgroundWork probes_{this}; // a newer check cancels the probe of the one before
};

// Files of a split recording in their order: by name, numbers by their value (part 10 after
// part 9).
QStringList recordings_in_order(QStringList files);

} // namespace velmora::app
