#include "app/rounded_spinbox.h"

#include "app/bound_var.h"
#include "app/rounded_entry.h"
#include "app/theme.h"

#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace velmora::app {

SpinField::SpinField(QWidget* parent, double from, double to, double inc, bool is_float)
    : QAbstractSpinBox(parent), from_(from), to_(to), inc_(inc), is_float_(is_float) {
    setFrame(false);
    setAccelerated(false);
    setKeyboardTracking(true);
}

QValidator::State SpinField::validate(QString&, int&) const {
    return QValidator::Acceptable; // typed text is checked when a run starts
}

QAbstractSpinBox::StepEnabled SpinField::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

QString SpinField::text_of(double value) const {
    if (is_float_) {
        return QString::asprintf("%0.2f", value);
    }
    // Without a format a value reached with the arrows shows as a whole number when the
    // step is whole.
    if (inc_ == std::floor(inc_)) {
        return QString::number(std::llround(value));
    }
    return QString::number(value, 'g', 12);
}

void SpinField::stepBy(int steps) {
    bool ok = false;
    double v = text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        v = from_; // text that is no number starts again from the lower end
    } else {
        for (; steps > 0; --steps) {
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
    bind_line_edit(spin_->edit(), var);
}

void RoundedSpinbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    detail::rounded_rect(p, 1, 1, w_ - 1, height_ - 1, radius_, QColor(FIELD_BG), QColor(BORDER),
                         1);
}

} // namespace velmora::app
