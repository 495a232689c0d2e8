/*
 * Makes the widgets, labels and file filter of the form's rows and keeps widget texts in the
 * current language. follow_language puts an event filter on a widget that calls the given function
 * at each LanguageChange; it does not call it at once, so the first text is the caller's to set.
 */
#include "app/form_rows.h"

#include "app/i18n.h"
#include "app/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include <utility>

namespace velmora::app {

namespace {

class LanguageFollower : public QObject {
public:
    // The widget is the parent, so the follower and whatever its function captured live as long as
    // the widget.
    LanguageFollower(QWidget* widget, std::function<void()> retext)
        : QObject(widget), retext_(std::move(retext)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            retext_();
        }
        // The base returns false, so the widget still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> retext_;
};

} // namespace

void follow_language(QWidget* widget, std::function<void()> retext) {
    new LanguageFollower(widget, std::move(retext)); // owned by the widget
}

QWidget* row_widget(QWidget* parent, const char* bg) {
    auto* w = new QWidget(parent);
    set_background(w, QColor(bg));
    return w;
}

QHBoxLayout* panel_row(QWidget* parent, QWidget*& row, const QMargins& margins) {
    row = row_widget(parent, PANEL_BG);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(margins);
    h->setSpacing(0);
    return h;
}

QLabel* row_label(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    // Set before the width is measured, as the metrics below are taken from the label's font.
    label->setFont(ui_font(10, true));
    label->setStyleSheet(text_colour_style());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Measured like a text widget: by the width of "0".
    label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance('0') * ROW_LABEL_CHARS);
    return label;
}

QString video_file_filter() {
    // MPEG-TS also as .m2ts and .mts; any other file is one filter away.
    return app::tr("filetype_video") + " (*.mp4 *.mkv *.mov *.flv *.ts *.m2ts *.mts *.m4v);;" +
           app::tr("filetype_all") + " (*)";
}

} // namespace velmora::app
