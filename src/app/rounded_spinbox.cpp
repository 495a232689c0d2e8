/*
 * A number field that judges its text while it is typed and repairs it when editing ends.
 * SpinField holds the number logic: validate() sorts the text, settle() calls fixup() on focus
 * loss or Enter, and stepBy() writes a new number for the arrows. RoundedSpinbox paints the frame
 * and binds the inner line edit to the variable, so each change of text, typed, repaired or
 * stepped, takes the same path there.
 */
#include "app/rounded_spinbox.h"

#include "app/bound_var.h"
#include "app/rounded_entry.h"
#include "app/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::app {

SpinField::SpinField(QWidget* parent, double from, double to, double inc, bool is_float)
    : QAbstractSpinBox(parent), from_(from), to_(to), inc_(inc), is_float_(is_float),
      fraction_(is_float) {
    setFrame(false);
    setAccelerated(false);
    setKeyboardTracking(true);
    // Remembers the latest acceptable text for fixup(), whether typed or set by code. It works on
    // a copy because validate() may rewrite its argument.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        QString t = text;
        int pos = 0;
        if (validate(t, pos) == QValidator::Acceptable) {
            last_good_ = t;
        }
    });
}

QValidator::State SpinField::validate(QString& input, int&) const {
    if (fraction_) {
        // Changes the caller's string, so a typed comma becomes a point in the field. It must come
        // before the loop below, which refuses commas.
        input.replace(',', '.');
    }
    const QString t = input.trimmed();
    if (t.isEmpty()) {
        return QValidator::Intermediate;
    }
    int points = 0;
    for (const QChar c : t) {
        // Only the first point passes; the second one in "1.2.3" falls through to the digit test
        // and is refused.
        if (c == '.' && fraction_ && ++points == 1) {
            continue;
        }
        // QChar::isDigit() also accepts digits of other scripts, so the second test keeps to
        // ASCII.
        if (!c.isDigit() || c.unicode() > 0x7f) {
            return QValidator::Invalid;
        }
    }
    if (t == ".") {
        return QValidator::Intermediate;
    }
    const double v = t.toDouble();
    if (v > to_) {
        return QValidator::Invalid;
    }
    // With a range of 10 to 60, "6" is Intermediate because "60" can still follow, and "61" was
    // already Invalid above.
    return v < from_ ? QValidator::Intermediate : QValidator::Acceptable;
}

void SpinField::fixup(QString& input) const {
    bool ok = false;
    const double v = QString(input).replace(',', '.').trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) {
        input = text_of(std::clamp(v, from_, to_));
    } else if (!last_good_.isEmpty()) {
        input = last_good_;
    } else {
        input = text_of(from_);
    }
}

void SpinField::settle() {
    QString t = text();
    int pos = 0;
    if (validate(t, pos) != QValidator::Acceptable) {
        fixup(t);
        // Goes through textChanged, so the variable and last_good_ receive the repaired text too.
        lineEdit()->setText(t);
    }
}

void SpinField::focusOutEvent(QFocusEvent* event) {
    // Repairs first, because the base class emits editingFinished and its listeners should find a
    // number in range.
    settle();
    QAbstractSpinBox::focusOutEvent(event);
}

void SpinField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        settle(); // before the key reaches the form, which may start a run
    }
    QAbstractSpinBox::keyPressEvent(event);
}

QAbstractSpinBox::StepEnabled SpinField::stepEnabled() const {
    // Both arrows stay enabled at the range ends; stepBy() does the stopping.
    return StepUpEnabled | StepDownEnabled;
}

QString SpinField::text_of(double value) const {
    if (is_float_) {
        // Hundredths at most, as the arrows' sums carry binary noise; no trailing zeros, so a
        // whole value shows as a whole number like everywhere else in the form.
        QString t = QString::number(value, 'f', 2);
        // "2.50" becomes "2.5" and "10.00" becomes "10": the two fixed decimals guarantee a point,
        // which stops the loop before the zeros of the whole part.
        while (t.endsWith('0')) {
            t.chop(1);
        }
        if (t.endsWith('.')) {
            t.chop(1);
        }
        // A tiny negative such as -0.001 is formatted as "-0.00" and would end up as "-0".
        return t == "-0" ? "0" : t;
    }
    // A whole step keeps the value whole.
    if (inc_ == std::floor(inc_)) {
        return QString::number(std::llround(value));
    }
    // Twelve significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 12);
}

void SpinField::stepBy(int steps) {
    bool ok = false;
    double v = text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        v = from_; // text that is no number starts again from the lower end
    } else {
        for (; steps > 0; --steps) {
            // A value below the range first lands on its lower end. With 10 to 60 in steps of 5,
            // two steps up from 3 give 15, and one step from 58 gives 60.
            v = v < from_ ? from_ : std::min(v + inc_, to_);
        }
        for (; steps < 0; ++steps) {
            v = v > to_ ? to_ : std::max(v - inc_, from_);
        }
    }
    lineEdit()->setText(text_of(v));
}

RoundedSpinbox::RoundedSpinbox(QWidget* parent, BoundVar* var, double from, double to, double inc,
                               int width_chars, int height, int radius, bool is_float)
    : QWidget(parent), w_(width_chars * 10 + 34), height_(height), radius_(radius) {
    set_background(this, QColor(GRASS_BG));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(w_, height_);

    spin_ = new SpinField(this, from, to, inc, is_float);
    style_field(spin_);
    const int h = spin_->sizeHint().height();
    spin_->setGeometry(10, height_ / 2 - h / 2, w_ - 20, h);
    // Must precede the binding, which puts the variable's text in the field: validate() would
    // otherwise refuse "1.5" and last_good_ would miss it.
    spin_->allow_fraction(is_float || dynamic_cast<DoubleVar*>(var) != nullptr);
    bind_line_edit(spin_->edit(), var);
    repaint_on_focus_change(spin_, this);
}

void RoundedSpinbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    detail::rounded_rect(p, 1, 1, w_ - 1, height_ - 1, radius_, QColor(FIELD_BG), QColor(BORDER),
                         1);
    if (spin_->hasFocus()) {
        detail::focus_ring(p, 1, 1, w_ - 1, height_ - 1, radius_);
    }
}

} // namespace velmora::app
