// A numeric spin field inside a rounded shape, bound to a variable. Typed text is kept as
// typed (a run reads and checks it); the arrows step by `inc` and stop at the range ends.
#pragma once

#include <QAbstractSpinBox>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace velmora::app {

class BoundVar;

// A text field with up and down arrows: free text, stepping from its numeric value.
class SpinField : public QAbstractSpinBox {
    Q_OBJECT
public:
    SpinField(QWidget* parent, double from, double to, double inc, bool is_float);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QString text_of(double value) const; // the display of a value reached with the arrows
    QLineEdit* edit() const { return lineEdit(); }

protected:
    StepEnabled stepEnabled() const override;

private:
    double from_;
    double to_;
    double inc_;
    bool is_float_;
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
