// Renders every themed widget in its states to PNG files under the build folder, so that
// the look can be checked by eye, and checks that each picture shows the state it is named
// after. Nothing here is committed; the test run makes them.
#include "app/bound_var.h"
#include "app/i18n.h"
#include "app/info_button.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "app/rounded_entry.h"
#include "app/rounded_spinbox.h"
#include "app/theme.h"
#include "app/tooltip.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velmora::app {
namespace {

// The tests share only the output folder. Pictures go through save(), which also hands the image
// back, so a check reads the same pixels that went to disk.
class Gallery : public ::testing::Test {
protected:
    // mkpath also succeeds when the folder is already there, so a rerun overwrites the pictures. A
    // fatal check here skips the test body, where otherwise each save would fail.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir_)); }
    // The language belongs to the whole process, not to a widget. Resetting it here works even
    // when an ASSERT leaves the test body early.
    void TearDown() override { set_lang("en"); }

    // Pending events run first, so that layout and state changes are in the picture. A failed
    // write is a non-fatal check, so the caller still gets its image. The image is in device
    // pixels: fixed coordinates match the widget's own at a pixel ratio of 1.
    QImage save(QWidget* w, const QString& name) {
        QApplication::processEvents();
        const QString path = dir_ + "/" + name + ".png";
        const QImage image = w->grab().toImage();
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }
    // The fill left of a button's text, where nothing else is drawn.
    static QColor fill_of(const QImage& button) {
        // Half height is the row furthest from the corners: an image 36 pixels high is read at (6,
        // 18).
        return button.pixelColor(6, button.height() / 2);
    }
    // Puts a widget into its hover state without moving the real pointer. sendEvent delivers at
    // once and does not take the event over, so one on the stack will do.
    static void enter(QWidget* w) {
        QEnterEvent ev(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(w, &ev);
    }

    QString dir_ = VELMORA_GALLERY_DIR;
};

TEST_F(Gallery, EveryWidgetInItsStates) {
    // Has to come before the first tr(): the widgets below are handed finished strings, not keys.
    set_lang("de");
    QWidget panel;
    set_background(&panel, QColor(PANEL_BG));
    auto* rows = new QVBoxLayout(&panel);
    rows->setContentsMargins(12, 10, 12, 10);
    // Each row joins the panel's layout before it is filled, so widgets made with a null parent
    // become the panel's children when added and are deleted with it.
    auto row = [&] {
        auto* r = new QHBoxLayout;
        rows->addLayout(r);
        return r;
    };
    auto label = [&](const char* key) {
        auto* l = new QLabel(app::tr(key));
        l->setFont(ui_font(10, true));
        l->setStyleSheet(QString("color: %1").arg(TEXT));
        // One width for all labels makes the fields of the rows start in the same column.
        l->setFixedWidth(150);
        return l;
    };

    StringVar path("D:/OBS/Aufnahme 2024-05-01.mkv");
    auto* r1 = row();
    r1->addWidget(label("label_video"));
    auto* entry = new RoundedEntry(nullptr, &path, 62, 34, 12, QColor(PANEL_BG));
    r1->addWidget(entry);
    auto* browse = new RoundedButton(nullptr, app::tr("browse"), {}, 110, 34, 12, QColor(PANEL_BG));
    r1->addWidget(browse);
    auto* info = new InfoButton(nullptr, app::tr("tip_video"), 18, QColor(PANEL_BG));
    r1->addWidget(info);

    DoubleVar fade(0.35);
    auto* r2 = row();
    r2->addWidget(label("label_fade"));
    r2->addWidget(new RoundedSpinbox(nullptr, &fade, 0.0, 2.0, 0.05, 8, 34, 12, true));
    r2->addStretch();
    IntVar fps(12);
    auto* r3 = row();
    r3->addWidget(label("label_fps"));
    r3->addWidget(new RoundedSpinbox(nullptr, &fps, 4, 30, 1));
    r3->addStretch();

    // The value is the translated word itself, the same string as the first choice, not a key.
    StringVar goals(app::tr("opt_all"));
    // With no value and no choices, the button falls back to its prompt, checked below as
    // "Auswählen…  ▾".
    StringVar audio;
    auto* r4 = row();
    r4->addWidget(label("label_goals"));
    auto* dd_goals = new RoundedDropdown(
        nullptr, &goals, {app::tr("opt_all"), app::tr("opt_top"), app::tr("opt_bottom")}, 220);
    r4->addWidget(dd_goals);
    auto* dd_audio = new RoundedDropdown(nullptr, &audio, {}, 420);
    r4->addWidget(dd_audio);
    r4->addStretch();

    auto* r5 = row();
    auto* normal =
        new RoundedButton(nullptr, app::tr("start_btn"), {}, 140, 36, 14, QColor(PANEL_BG));
    auto* hovered =
        new RoundedButton(nullptr, app::tr("adv_show"), {}, 180, 32, 12, QColor(PANEL_BG));
    // Same text and measures as the normal button, so the two pictures differ by state alone.
    auto* disabled =
        new RoundedButton(nullptr, app::tr("start_btn"), {}, 140, 36, 14, QColor(PANEL_BG));
    auto* info_hover = new InfoButton(nullptr, "x", 18, QColor(PANEL_BG));
    // The casts give the list one element type. With RoundedButton and InfoButton pointers mixed,
    // it could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(normal), static_cast<QWidget*>(hovered),
                       static_cast<QWidget*>(disabled), static_cast<QWidget*>(info_hover)}) {
        r5->addWidget(w);
    }
    r5->addStretch();
    panel.resize(980, 300);
    panel.show();
    // No leave event is sent afterwards, so both stay hovered for the panel's picture and for
    // their own ones below.
    enter(hovered);
    enter(info_hover);
    disabled->configure_state(ButtonState::disabled);
    save(&panel, "widgets_de");

    // Each picture in the state it is named after, with the German texts.
    EXPECT_EQ(fill_of(save(normal, "button_normal")), QColor(BTN_BG));
    EXPECT_EQ(fill_of(save(hovered, "button_hover")), QColor(BTN_HOVER));
    EXPECT_EQ(fill_of(save(disabled, "button_disabled")), QColor(DISABLED_FILL));
    // The point (5, 9) is expected to show plain fill, so the same pixel tells the normal from the
    // hovered info button.
    EXPECT_EQ(save(info, "info_normal").pixelColor(5, 9), QColor(BTN_BG));
    EXPECT_EQ(save(info_hover, "info_hover").pixelColor(5, 9), QColor(BTN_HOVER));
    save(entry, "entry");
    save(dd_goals, "dropdown_value");
    save(dd_audio, "dropdown_empty");
    EXPECT_EQ(browse->text(), "Durchsuchen…");
    EXPECT_EQ(dd_goals->btn()->text(), app::tr("opt_all") + "  ▾");
    EXPECT_EQ(dd_audio->btn()->text(), "Auswählen…  ▾");

    info->tooltip().show();
    // Fatal, because the next line grabs the widget behind this pointer.
    ASSERT_NE(info->tooltip().tip(), nullptr);
    save(info->tooltip().tip(), "popover_open");

    dd_audio->open_menu();
    ASSERT_NE(dd_audio->menu(), nullptr);
    // The height without values is the yardstick for the filled menu below.
    const int empty_height = save(dd_audio->menu(), "menu_no_values").height();
    dd_audio->menu()->close();
    dd_audio->set_values({"1 - Spiel", "2 - Mikrofon", "3 - Discord", "1+2", "1+2+3"});
    dd_audio->open_menu();
    ASSERT_NE(dd_audio->menu(), nullptr);
    // The bound is relative, not a fixed size: if the empty menu is 40 pixels high, the one with
    // five entries must be over 100.
    EXPECT_GT(save(dd_audio->menu(), "menu_values").height(), empty_height + 3 * 20)
        << "five entries";
    dd_audio->menu()->close();
}

} // namespace
} // namespace velmora::app
