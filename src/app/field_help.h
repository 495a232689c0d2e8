// Help from the keyboard: the "i" buttons take no focus, so F1 on a field opens the popover
// of the field's "i" button, where a click on the button opens it. The popover goes when the
// focus leaves the field, or with F1 again.
#pragma once

#include <QObject>
#include <QPointer>

#include <map>

class QWidget;

namespace velmora::app {

class InfoButton;

class FieldHelp : public QObject {
    Q_OBJECT
public:
    // F1 anywhere in `window` asks for the focused field's help.
    explicit FieldHelp(QWidget* window);

    void add(QWidget* field, InfoButton* info);
    // The help of the field that holds `focused` (the widget itself or one of its parents).
    InfoButton* help_of(QWidget* focused) const;
    // Opens the focused field's help, or closes it when it is open.
    void toggle();

private:
    void on_focus_change(QWidget* now);

    QWidget* window_;
    std::map<const QWidget*, QPointer<InfoButton>> help_;
    QPointer<InfoButton> open_; // whose popover F1 opened
};

} // namespace velmora::app
