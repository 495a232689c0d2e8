// A drop-down selector: a RoundedButton that shows the chosen value (or a placeholder) with
// "  ▾" and opens a pop-up menu of the values below itself.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QRect;

namespace velmora::app {

class RoundedButton;
class StringVar;

class RoundedDropdown : public QWidget {
    Q_OBJECT
public:
    RoundedDropdown(QWidget* parent, StringVar* var, QStringList values, int width = 220,
                    std::optional<QString> placeholder = std::nullopt);

    // The trimmed value, else the placeholder, else the text of "select"; then "  ▾".
    QString label() const;

    // Stores the list and shows label() again; the value is kept even when not in the list.
    void set_values(const QStringList& values);
    const QStringList& values() const { return values_; }

    // Puts label() on the button again (for a language change) in the not-hovered look.
    void refresh_label();

    void open_menu();
    void select(const QString& value);

    StringVar* var() const { return var_; }
    RoundedButton* btn() const { return btn_; }
    QMenu* menu() const { return menu_; } // the open menu, or null

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<StringVar> var_;
    QStringList values_;
    std::optional<QString> placeholder_;
    RoundedButton* btn_;
    QPointer<QMenu> menu_;
};

namespace detail {
// Estimated menu width: max(220, min(560, L * 7 + 40)), L the length in characters of the
// longest value, 24 for an empty list.
int menu_width_estimate(const QStringList& values);
// Left edge of the menu: the control's left edge, pulled in so that an estimated width
// leaves 10 pixels free at the screen's right edge.
int menu_x(int control_x, int est, const QRect& screen);
} // namespace detail

} // namespace velmora::app
