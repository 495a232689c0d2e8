// A numeric spin field inside a rounded shape, bound to a variable. Typing refuses what can
// never become a number in range; a field left (or Enter pressed) with an unfinished number is
// put back into the range. The arrows step by `inc` and stop at the range ends.
#pragma once

#include <QAbstractSpinBox>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace velmora::app {

class BoundVar;

// A text field with up and down arrows for a number in [from, to], stepping from its value.
class SpinField : public QAbstractSpinBox {
    Q_OBJECT
public:
    SpinField(QWidget* parent, double from, double to, double inc, bool is_float);

    void stepBy(int steps) override;
    // Acceptable: a number in range. Intermediate: empty, or a number below the range that
    // more digits can still lift into it. Invalid: anything else (letters, a minus sign,
    // a number above the range). A decimal comma is read as a point.
    QValidator::State validate(QString& input, int& pos) const override;
    // Text that is not Acceptable becomes the nearest number in range, or the last good
    // text when it holds no number.
    void fixup(QString& input) const override;
    QString text_of(double value) const; // the display of a value reached with the arrows
    QLineEdit* edit() const { return lineEdit(); }
    // Whether typed numbers may have decimals (the variable holds a fraction).
    void allow_fraction(bool on) { fraction_ = on; }

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void settle(); // applies fixup() to the shown text

    double from_;
    double to_;
    double inc_;
    bool is_float_;
    bool fraction_;
    QString last_good_;
};

class RoundedSpinbox : public QWidget {
    Q_OBJECT
public:
    // Width_chars * 10 + 34 pixels wide (114 at the default), always on GRASS_BG.
    RoundedSpinbox(QWidget* parent, BoundVar* var, double from, double to, double inc,
                   int width_chars = 8, int height = 34, int radius = 12, bool is_float = false);

    SpinField* spin() const { return spin_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int w_;
    int height_;
    int radius_;
    SpinField* spin_;
};

} // namespace velmora::app
