/*
 * Shows a bound variable's value on a button and lets the user pick another from a menu popped up
 * under the control. A pick goes through select() to the variable, whose changed signal leads back
 * to refresh_label(). The chosen value is not stored here: label() reads the variable afresh each
 * time, so without a variable a pick leaves the label as it was. The functions in detail work out
 * the menu's position from numbers alone.
 */
#include "app/rounded_dropdown.h"

#include "app/bound_var.h"
#include "app/i18n.h"
#include "app/rounded_button.h"
#include "app/theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace velmora::app {

RoundedDropdown::RoundedDropdown(QWidget* parent, StringVar* var, QStringList values, int width,
                                 std::optional<QString> placeholder)
    : QWidget(parent), var_(var), values_(std::move(values)), placeholder_(std::move(placeholder)) {
    set_background(this, QColor(GRASS_BG));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    btn_ = new RoundedButton(
        this, label(), [this] { open_menu(); }, width, 34, 12, QColor(GRASS_BG));
    layout->addWidget(btn_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as large as its button
    safe_cursor(this, HAND_CURSORS);
    if (var_) {
        // The button follows the value wherever it is set from.
        connect(var_, &BoundVar::changed, this, [this] { refresh_label(); });
    }
}

QString RoundedDropdown::label() const {
    // var_ is a QPointer and turns null when the variable is destroyed; the label then falls back
    // to the placeholder as if the value were empty.
    QString text = var_ ? var_->get().trimmed() : QString();
    if (text.isEmpty()) {
        text = placeholder_.value_or(QString());
    }
    if (text.isEmpty()) {
        text = app::tr("select");
    }
    return text + QStringLiteral("  \u25BE");
}

void RoundedDropdown::refresh_label() {
    btn_->set_text(label());
}

void RoundedDropdown::set_values(const QStringList& values) {
    values_ = values;
    refresh_label();
}

void RoundedDropdown::select(const QString& value) {
    if (var_) {
        var_->set(value);
    }
    refresh_label();
}

void RoundedDropdown::mousePressEvent(QMouseEvent* event) {
    // Accepting the press, whichever button it was, keeps it from passing on to the parent widget.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        open_menu();
    }
}

void RoundedDropdown::open_menu() {
    if (menu_) {
        menu_->close();
    }
    auto* menu = new QMenu(this);
    // A fresh menu is built at each opening, with the current values and language. Without this
    // attribute the closed ones would pile up as children until the dropdown itself is destroyed;
    // with it, menu_ also returns to null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setFont(ui_font(9));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 0; }"
                                       "QMenu::item { padding: 4px 20px 4px 12px; }"
                                       "QMenu::item:selected { background: %3; color: %2; }"
                                       "QMenu::item:disabled { color: %4; }")
                            .arg(BTN_BG, TEXT, BTN_HOVER, DISABLED_TEXT));
    if (values_.isEmpty()) {
        menu->addAction(app::tr("no_audio"))->setEnabled(false);
    } else {
        for (const QString& v : values_) {
            // The value is captured as a copy, since set_values() may replace the list while the
            // menu is still open.
            connect(menu->addAction(v), &QAction::triggered, this, [this, v] { select(v); });
        }
    }
    menu_ = menu;

    const QPoint top_left = mapToGlobal(QPoint(0, 0));
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect();
    const int est = detail::menu_width_estimate(values_);
    // Qt releases the pointer grab itself when the menu closes, however it closes.
    menu->popup(QPoint(detail::menu_x(top_left.x(), est, screen), top_left.y() + height()));
}

namespace detail {

int menu_width_estimate(const QStringList& values) {
    qsizetype longest = values.isEmpty() ? 24 : 0;
    for (const QString& v : values) {
        // Counts code points, so a character that needs two UTF-16 units counts once.
        longest = std::max(longest, qsizetype(v.toUcs4().size()));
    }
    // 20 characters give 180, raised to 220; 50 give 390; 100 give 740, cut to 560.
    return std::max<int>(220, std::min<int>(560, int(longest) * 7 + 40));
}

int menu_x(int control_x, int est, const QRect& screen) {
    const int screen_right = screen.x() + screen.width();
    if (control_x + est > screen_right - 10) {
        // On a screen from 0 to 1920 with an estimate of 220, a control at 1800 would reach 2020,
        // so the menu starts at 1690. If the screen is too narrow for both margins, the left one
        // wins.
        return std::max(screen.x() + 10, screen_right - est - 10);
    }
    return control_x;
}

} // namespace detail

} // namespace velmora::app
