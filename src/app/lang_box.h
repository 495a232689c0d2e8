// The header's language box: a combo box drawn as the theme's rounded shape, with the focus
// ring that every field and button of the window wears while it has the keyboard focus.
#pragma once

#include <QComboBox>

namespace velmora::app {

class LangBox : public QComboBox {
    Q_OBJECT
public:
    explicit LangBox(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora::app
