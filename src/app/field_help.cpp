/*
 * Links fields to their "i" buttons and drives the popovers from F1 and from Qt's focus changes.
 * Both paths ask help_of, which climbs from the focused widget to a registered field, and open_
 * remembers which popover to hide later.
 */
#include "app/field_help.h"

#include "app/info_button.h"
#include "app/tooltip.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace velmora::app {

FieldHelp::FieldHelp(QWidget* window) : QObject(window), window_(window) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    connect(f1, &QShortcut::activated, this, [this] { toggle(); });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { on_focus_change(now); });
}

void FieldHelp::add(QWidget* field, InfoButton* info) {
    help_[field] = info;
}

InfoButton* FieldHelp::help_of(QWidget* focused) const {
    // The part that has the focus may be inside the field (a spin box's text).
    for (const QWidget* w = focused; w != nullptr && w != window_; w = w->parentWidget()) {
        if (const auto it = help_.find(w); it != help_.end()) {
            return it->second;
        }
    }
    return nullptr;
}

void FieldHelp::toggle() {
    InfoButton* info = help_of(QApplication::focusWidget());
    if (info == nullptr) {
        return;
    }
    if (open_ && open_ != info) {
        open_->tooltip().hide();
    }
    info->tooltip().toggle();
    open_ = info;
}

void FieldHelp::on_focus_change(QWidget* now) {
    // Moving between parts of one field finds the same button and keeps the popover; when the
    // application loses focus, now is null and it closes.
    if (open_ && help_of(now) != open_) {
        open_->tooltip().hide();
        open_ = nullptr;
    }
}

} // namespace velmora::app
