// The small round "i" button beside a field: each primary click opens or closes its help
// popover; the pointer moving over it only changes its fill. It takes no keyboard focus, so
// Tab goes from field to field; F1 on the field opens the same popover (the window wires it).
#pragma once

#include "app/theme.h"

#include <QColor>
#include <QWidget>

namespace velmora::app {

class ToolTip;

class InfoButton : public QWidget {
    Q_OBJECT
public:
    InfoButton(QWidget* parent, const QString& text, int diameter = 18,
               const QColor& bg = QColor(GRASS_BG));

    void set_text(const QString& text); // passes the text to the popover
    ToolTip& tooltip() { return *tooltip_; }
    bool hovered() const { return hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void set_hover(bool on);

    int d_;
    bool hover_ = false;
    ToolTip* tooltip_;
};

} // namespace velmora::app
