// The window's header bar: the maker's logo, the title (each opens its web site) and the
// language box with its globe. It tells which language was chosen; the window switches.
#pragma once

#include <QWidget>

#include <filesystem>
#include <string>

class QComboBox;
class QLabel;

namespace velmora::app {

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    // The logo is `icon_png` 44 pixels high, none when the file cannot be read.
    HeaderBar(QWidget* parent, const std::filesystem::path& icon_png);

    // Shows `code`'s name in the language box, as if chosen there.
    void show_language(const std::string& code);

    QLabel* logo() const { return logo_; } // null without a readable icon
    QLabel* title() const { return title_; }
    QLabel* globe() const { return globe_; }
    QComboBox* lang_box() const { return lang_box_; }

signals:
    void logo_clicked();
    void title_clicked();
    // A language picked in the box, by its code.
    void language_chosen(const std::string& code);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* globe_ = nullptr;
    QComboBox* lang_box_ = nullptr;
};

} // namespace velmora::app
