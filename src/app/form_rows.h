// The pieces every row of the form is made of: a row on a section panel, its bold label of
// one fixed width (so that the fields line up), and the file filter of the video pickers.
#pragma once

#include <QMargins>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace velmora::app {

// The keys a widget's texts follow the language by, kept on the widget: what its text or its
// help is, for whoever walks the window (the tests do).
inline constexpr const char* TEXT_KEY_PROPERTY = "velmora_text_key";
inline constexpr const char* HELP_KEY_PROPERTY = "velmora_help_key";

// Runs `retext` whenever a LanguageChange reaches `widget`: each widget keeps its own texts in
// the current language, and no list of widgets is kept anywhere.
void follow_language(QWidget* widget, std::function<void()> retext);

// A row label's width, in widths of "0" of its font.
inline constexpr int ROW_LABEL_CHARS = 18;

// A plain widget painted `bg`.
QWidget* row_widget(QWidget* parent, const char* bg);

// A row of a section panel, its widgets laid out left to right within `margins`.
QHBoxLayout* panel_row(QWidget* parent, QWidget*& row, const QMargins& margins);

// A row's label, ROW_LABEL_CHARS wide.
QLabel* row_label(QWidget* parent, const QString& text);

// What screen recorders and capture cards write, then any file.
QString video_file_filter();

} // namespace velmora::app
