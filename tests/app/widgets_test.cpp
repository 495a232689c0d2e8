/*
 * Drives the window's hand-drawn widgets with synthetic Qt events and checks what a user would
 * notice: grabbed pixels, cursors, texts and the variables bound to the fields. Outline, popover
 * and menu placement are plain functions and are checked as numbers, without a window. Fields and
 * their variables are tested in both directions, because either side may change first. The widgets
 * need a running QApplication, and the drop-down tests return the shared language to English when
 * they have changed it.
 */
#include "app/bound_var.h"
#include "app/i18n.h"
#include "app/info_button.h"
#include "app/outcome_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "app/rounded_entry.h"
#include "app/rounded_spinbox.h"
#include "app/theme.h"
#include "app/tooltip.h"

#include "core/model/error.h"
#include "core/pipeline/job.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::app {
namespace {

// Delivers the event straight to the widget, so the result does not depend on where the real
// pointer is. sendEvent returns after handling, which lets the event live on the stack.
void hover(QWidget* w, bool on) {
    if (on) {
        QEnterEvent ev(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(w, &ev);
    } else {
        QEvent ev(QEvent::Leave);
        QApplication::sendEvent(w, &ev);
    }
}

// Grabbing paints the widget even when it is not on screen. The coordinates address image pixels,
// which match widget coordinates only at a device pixel ratio of 1.
QColor pixel(QWidget* w, int x, int y) {
    return w->grab().toImage().pixelColor(x, y);
}

// Outlines are smoothed, so a 1-pixel line is close to, not exactly, its colour.
bool near(const QColor& a, const QColor& b) {
    // Each channel may differ by up to 32 of 255: 100 against 132 passes, 100 against 133 does
    // not. Opacity is not compared.
    return std::abs(a.red() - b.red()) <= 32 && std::abs(a.green() - b.green()) <= 32 &&
           std::abs(a.blue() - b.blue()) <= 32;
}

// ---------------------------------------------------------------- rounded shape

TEST(RoundedRect, RadiusIsClampedToHalfTheSmallerSideAndToZero) {
    // Corner arcs start r/2 before the corner: the top edge reaches x2 - r/2.
    auto top_edge_end = [](const QPolygonF& poly, double y1) {
        // Starts far to the left, so an outline with no point on the edge gives a value that
        // cannot match.
        double right = -1e9;
        for (const QPointF& p : poly) {
            if (std::abs(p.y() - y1) < 1e-9) {
                right = std::max(right, p.x());
            }
        }
        return right;
    };
    const struct {
        double r;
        // The radius really used. On a height of 20 the limit is 10, so 50 becomes 10, and -5
        // becomes 0.
        double effective;
    } cases[] = {{4, 4}, {50, 10}, {10, 10}, {-5, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        // The arguments are two opposite corners, not a corner and a size. From the origin these
        // look alike; the rectangle further down, from (3, 4) to (30, 40), shows the difference.
        const QPolygonF poly = detail::rounded_rect_outline(0, 0, 100, 20, c.r);
        // The outline has 288 points whatever the radius, even at 0 where the corners have no
        // curve.
        EXPECT_EQ(poly.size(), 12 * 24);
        EXPECT_EQ(poly.boundingRect(), QRectF(0, 0, 100, 20));
        // For radius 4 the edge ends at 98, and for 50, clamped to 10, at 95.
        EXPECT_DOUBLE_EQ(top_edge_end(poly, 0), 100 - c.effective / 2);
    }
    // Radius 0: a plain rectangle, every corner is on the outline.
    const QPolygonF rect = detail::rounded_rect_outline(3, 4, 30, 40, 0);
    for (const QPointF corner : {QPointF(3, 4), QPointF(30, 4), QPointF(30, 40), QPointF(3, 40)}) {
        EXPECT_TRUE(rect.contains(corner));
    }
    // An info button of diameter 18 asks for radius 9 and gets 8 (half of 16).
    EXPECT_EQ(detail::rounded_rect_outline(1, 1, 17, 17, 9),
              detail::rounded_rect_outline(1, 1, 17, 17, 8));
}

TEST(RoundedRect, CornersStayBackgroundAndTheInsideIsFilled) {
    // Both pictures differ only in the radius. The shape is 38 by 18, so the 12 asked for below is
    // cut to 9.
    auto draw = [](double r) {
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(QColor(GRASS_BG));
        QPainter p(&img);
        detail::rounded_rect(p, 1, 1, 39, 19, r, QColor(FIELD_BG), QColor(BORDER), 1);
        return img;
    };
    const QImage round = draw(12);
    EXPECT_EQ(round.pixelColor(1, 1), QColor(GRASS_BG));
    // The same pixel (1, 1) tells the two shapes apart: it lies outside the rounded corner but on
    // the outline of the square one.
    EXPECT_EQ(round.pixelColor(20, 10), QColor(FIELD_BG));
    EXPECT_TRUE(near(round.pixelColor(20, 1), QColor(BORDER)));
    EXPECT_TRUE(near(round.pixelColor(39, 10), QColor(BORDER)));
    const QImage square = draw(0);
    EXPECT_TRUE(near(square.pixelColor(1, 1), QColor(BORDER)));
    // The shape starts at 1, so the outermost pixel keeps the background even with square corners.
    EXPECT_EQ(square.pixelColor(0, 0), QColor(GRASS_BG));
}

TEST(SafeCursor, FirstKnownNameElseTheDefault) {
    QWidget parent;
    auto* w = new QWidget(&parent);
    // Names are tried in order and unknown ones are skipped, so "hand2" is taken before "arrow" is
    // looked at.
    safe_cursor(w, {"no-such-cursor", "hand2", "arrow"});
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    safe_cursor(w, {"bogus", "arrow"});
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    // With no known name, the arrow set just before must not linger. Qt keeps WA_SetCursor on
    // while a widget has a cursor of its own.
    safe_cursor(w, {"bogus"});
    EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor)); // back to the default
    safe_cursor(nullptr, {"arrow"});                  // nothing to do, no failure
}

// ---------------------------------------------------------------- buttons

TEST(RoundedButton, CommandRunsOnPressOrKeyAndNotWhenDisabled) {
    int runs = 0;
    RoundedButton btn(
        nullptr, "Start", [&] { ++runs; }, 140, 36, 14);
    EXPECT_EQ(btn.size(), QSize(140, 36));
    // Reachable with Tab, but a click does not pull the focus out of a field being edited.
    EXPECT_EQ(btn.focusPolicy(), Qt::TabFocus);
    QTest::mousePress(&btn, Qt::LeftButton);
    EXPECT_EQ(runs, 1); // on the press, before any release
    QTest::mouseRelease(&btn, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(&btn, Qt::RightButton);
    EXPECT_EQ(runs, 1);
    // Each of the three keys runs the command once, taking the count from 1 to 4; the letter key
    // after them adds nothing.
    for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&btn, key);
    }
    QTest::keyClick(&btn, Qt::Key_A);
    EXPECT_EQ(runs, 4);

    btn.configure_state(ButtonState::disabled);
    // Mouse and keyboard are separate routes to the command, so the disabled state has to block
    // both.
    QTest::mouseClick(&btn, Qt::LeftButton);
    QTest::keyClick(&btn, Qt::Key_Space);
    EXPECT_EQ(runs, 4);
    btn.configure_state(ButtonState::normal);
    QTest::mouseClick(&btn, Qt::LeftButton);
    EXPECT_EQ(runs, 5);

    RoundedButton no_command(nullptr, "x");
    QTest::mouseClick(&no_command, Qt::LeftButton); // nothing happens, nothing fails
}

TEST(RoundedButton, LookFollowsHoverAndState) {
    RoundedButton btn(nullptr, "Start", {}, 140, 36, 14);
    const QPoint inside(6, 18); // in the shape, clear of the text
    EXPECT_EQ(pixel(&btn, inside.x(), inside.y()), QColor(BTN_BG));
    // The corner pixel is outside the rounded shape and shows the surrounding colour.
    EXPECT_EQ(pixel(&btn, 0, 0), QColor(GRASS_BG));
    EXPECT_EQ(btn.cursor().shape(), Qt::PointingHandCursor);
    hover(&btn, true);
    EXPECT_EQ(pixel(&btn, inside.x(), inside.y()), QColor(BTN_HOVER));

    // A text change under the pointer shows the not-hovered look until the next enter.
    btn.set_text("Iniciar");
    EXPECT_EQ(btn.text(), "Iniciar");
    EXPECT_EQ(pixel(&btn, inside.x(), inside.y()), QColor(BTN_BG));
    hover(&btn, true);
    EXPECT_EQ(pixel(&btn, inside.x(), inside.y()), QColor(BTN_HOVER));

    btn.configure_state(ButtonState::disabled);
    // Entering a disabled button must not bring the hover fill, and leaving it below must not
    // bring back the normal one.
    hover(&btn, true);
    EXPECT_EQ(pixel(&btn, inside.x(), inside.y()), QColor(DISABLED_FILL));
    // The middle of the top edge, half of the 140 pixel width, is clear of both rounded corners.
    EXPECT_TRUE(near(pixel(&btn, 70, 1), QColor(DISABLED_OUTLINE)));
    EXPECT_EQ(btn.cursor().shape(), Qt::ArrowCursor);
    hover(&btn, false);
    EXPECT_EQ(pixel(&btn, inside.x(), inside.y()), QColor(DISABLED_FILL));
}

TEST(InfoButton, ClicksTogglePopoverAndHoverOnlyChangesFill) {
    QWidget window;
    window.resize(300, 200);
    InfoButton info(&window, "Some help text.");
    window.show();
    EXPECT_EQ(info.size(), QSize(18, 18));
    EXPECT_EQ(info.cursor().shape(), Qt::PointingHandCursor);
    const QPoint inside(5, 9);
    EXPECT_EQ(pixel(&info, inside.x(), inside.y()), QColor(BTN_BG));

    hover(&info, true);
    EXPECT_EQ(pixel(&info, inside.x(), inside.y()), QColor(BTN_HOVER));
    // Unlike a ToolTip attached to a plain widget, this one ignores the pointer: hovering changes
    // the fill, and a null tip means that no popover exists.
    EXPECT_EQ(info.tooltip().tip(), nullptr);
    hover(&info, false);
    EXPECT_EQ(pixel(&info, inside.x(), inside.y()), QColor(BTN_BG));

    QTest::mouseClick(&info, Qt::LeftButton);
    // Asserted rather than expected, because the lines below dereference the popover.
    ASSERT_NE(info.tooltip().tip(), nullptr);
    EXPECT_TRUE(info.tooltip().tip()->isVisible());
    EXPECT_EQ(info.tooltip().tip_label()->text(), "Some help text.");
    hover(&info, false); // leaving does not close it
    EXPECT_NE(info.tooltip().tip(), nullptr);

    // A language change while open shows the new text at once.
    info.set_text("Ein Hilfetext, der deutlich länger ist als der vorige und umbrechen muss, "
                  "weil er breiter als 360 Pixel wäre.");
    // Fetched again after the text change instead of being kept from before, so the check holds
    // even if the popover was built anew.
    QLabel* label = info.tooltip().tip_label();
    EXPECT_TRUE(label->text().startsWith("Ein Hilfetext"));
    EXPECT_LE(label->width(), 360 + 20 + 1);
    // A limited width together with more than two line heights shows that the long text was
    // wrapped, not cut off.
    EXPECT_GT(label->height(), 2 * QFontMetrics(label->font()).height());

    QTest::mouseClick(&info, Qt::LeftButton);
    EXPECT_EQ(info.tooltip().tip(), nullptr);
}

TEST(ToolTip, HoverOpensAndClosesAndEmptyTextOpensNothing) {
    QWidget anchor;
    anchor.resize(50, 20);
    anchor.show();
    // Declared after the anchor, so it is destroyed before the widget it points to.
    ToolTip tip(&anchor, "Help");
    hover(&anchor, true);
    ASSERT_NE(tip.tip(), nullptr);
    QWidget* first = tip.tip();
    tip.show(); // already open: no second popover
    // The same pointer proves that the open popover was kept rather than replaced.
    EXPECT_EQ(tip.tip(), first);
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The frame in BORDER, inset 1 pixel, then BTN_BG with TEXT.
    const QImage img = first->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(BORDER));
    EXPECT_EQ(img.pixelColor(2, 2), QColor(BTN_BG));
    hover(&anchor, false);
    EXPECT_EQ(tip.tip(), nullptr);

    tip.set_text("");
    tip.show();
    EXPECT_EQ(tip.tip(), nullptr);
    // Toggling is a second way to open, so it needs the same refusal of an empty text as show().
    tip.toggle();
    EXPECT_EQ(tip.tip(), nullptr);
}

// The popover goes 10 pixels right of the anchor and 2 above its top: 500 + 18 + 10 = 528 and 300
// - 2 = 298. If it would pass the window's right edge it goes to the left: 1000 - 10 - 200 = 790.
TEST(ToolTip, PopoverPlacement) {
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        const char* name;
        QRect anchor;
        // Given as position and size, so the first window ends at x = 1080. On the left side the
        // popover stays 10 pixels inside the window: 150 - 10 - 300 is negative and becomes 100 +
        // 10 = 110.
        QRect window;
        QSize tip;
        QPoint expected;
    } cases[] = {
        {"right of the anchor", {500, 300, 18, 18}, {100, 100, 980, 680}, {200, 50}, {528, 298}},
        {"near the window's right edge: left of the anchor",
         {1000, 300, 18, 18},
         {100, 100, 980, 680},
         {200, 50},
         {790, 298}},
        {"left side kept 10 px inside the window",
         {150, 300, 18, 18},
         {100, 100, 300, 400},
         {300, 50},
         {110, 298}},
        {"near the screen's right edge",
         {1850, 300, 18, 18},
         {1700, 100, 600, 600},
         {200, 50},
         {1710, 298}},
        {"near the screen's bottom edge",
         {500, 1050, 18, 18},
         {100, 100, 980, 980},
         {200, 50},
         {528, 1020}},
        {"taller than the screen",
         {500, 300, 18, 18},
         {100, 100, 980, 680},
         {200, 2000},
         {528, 10}},
        {"wider than the screen", {500, 300, 18, 18}, {0, 0, 1920, 1080}, {3000, 50}, {10, 298}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen limits come on top of the window's: 1920 - 200 - 10 = 1710 across and 1080 -
        // 50 - 10 = 1020 down. A popover larger than the screen would get a negative position that
        // way and is held at 10, which keeps its beginning visible.
        const detail::PopoverGeometry g{c.anchor, c.window, screen, c.tip.width(), c.tip.height()};
        EXPECT_EQ(detail::place_popover(g), c.expected);
    }
}

// ---------------------------------------------------------------- fields

TEST(RoundedEntry, FieldAndVariableFollowEachOther) {
    // The entry works on this variable through a pointer, so the variable is declared first and
    // outlives it.
    StringVar var("C:/Videos/session.mkv");
    RoundedEntry entry(nullptr, &var, 62, 34, 12, QColor(PANEL_BG));
    // 62 characters at 8 pixels make a text field of 496, and the drawn shape around it is 24
    // wider, 520.
    EXPECT_EQ(entry.minimumWidth(), 62 * 8 + 24);
    EXPECT_EQ(entry.entry()->width(), 62 * 8);
    EXPECT_EQ(entry.get(), "C:/Videos/session.mkv");
    // From the variable to the field; the typing below and then set() cover the way back.
    var.set("");
    EXPECT_EQ(entry.get(), "");
    QTest::keyClicks(entry.entry(), "out dir");
    EXPECT_EQ(var.get(), "out dir");
    entry.set("x");
    EXPECT_EQ(var.get(), "x");
    // Halfway down the left edge, x = 0 still shows the surrounding colour handed to the
    // constructor, while x = 5 is already inside the field.
    EXPECT_EQ(pixel(&entry, 0, 17), QColor(PANEL_BG));
    EXPECT_EQ(pixel(&entry, 5, 17), QColor(FIELD_BG));

    // A wider window widens the drawn field and the text in it, leaving no gap.
    entry.show();
    // Qt holds back resize events for hidden widgets, so the entry has to be shown before this has
    // an effect on the inner field.
    entry.resize(900, 34);
    EXPECT_EQ(entry.entry()->width(), 900 - 24);
    EXPECT_EQ(pixel(&entry, 890, 17), QColor(FIELD_BG));
}

// Keys are judged one by one against what the text could still become. With 0 to 60, "75" stops at
// "7"; with 4 to 30, a lone "2" stays because 20 is possible, and only Enter lifts it to 4. An
// empty field goes back to the 8 it started with.
TEST(RoundedSpinbox, TypingRefusesWhatCannotBecomeANumberInRange) {
    struct Case {
        const char* name;
        double from, to;
        bool fraction;
        const char* typed;
        // A refused key is dropped and typing goes on: "2.5" for whole numbers from 1 to 5 loses
        // the point, and then the 5 as well, since 25 is too large.
        const char* shown;   // while typing
        const char* settled; // after Enter
    };
    const Case cases[] = {
        {"letters", 0, 60, false, "abc", "", "8"},
        {"minus sign", 0, 60, false, "-1", "1", "1"},
        {"above the range", 0, 60, false, "75", "7", "7"},
        {"fraction where whole numbers go", 1, 5, false, "2.5", "2", "2"},
        {"below the range is put into it", 4, 30, false, "2", "2", "4"},
        {"decimal comma", 0, 2, true, "0,5", "0.5", "0.5"},
        {"fraction above the range", 0, 2, true, "2.5", "2.", "2."},
        {"seconds may be fractions", 0, 60, true, "2.5", "2.5", "2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntVar whole(8);
        DoubleVar seconds(8.0);
        // The cast gives both branches a common type. It is the variable's type that lets a
        // fraction in, since the last constructor argument below is false for every case.
        BoundVar* var = c.fraction ? static_cast<BoundVar*>(&seconds) : &whole;
        RoundedSpinbox spin(nullptr, var, c.from, c.to, 1, 8, 34, 12, false);
        // Otherwise the digits would join the initial 8.
        spin.spin()->edit()->clear();
        QTest::keyClicks(spin.spin(), c.typed);
        EXPECT_EQ(spin.spin()->text(), c.shown);
        QTest::keyClick(spin.spin(), Qt::Key_Return);
        EXPECT_EQ(var->text(), c.settled);
    }
}

TEST(FocusRing, ButtonsAndFieldsWearItOnlyWithKeyboardFocus) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* btn = new RoundedButton(&window, "Start", {}, 140, 36, 14);
    StringVar text("x");
    auto* entry = new RoundedEntry(&window, &text, 20);
    layout->addWidget(btn);
    layout->addWidget(entry);
    window.show();
    window.activateWindow();
    // Widgets gain real focus only in the active window, and the ring depends on that focus.
    QApplication::setActiveWindow(&window);
    const QColor ring(FOCUS_RING);
    const auto ring_at = [&](QWidget* w, int x, int y) { return pixel(w, x, y) == ring; };
    // Puts the focus elsewhere first, so the button is known to be without it before the check.
    entry->entry()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(ring_at(btn, 70, 2));
    btn->setFocus(Qt::TabFocusReason);
    // Lets pending focus and paint events run before the pixel is read.
    QApplication::processEvents();
    EXPECT_TRUE(ring_at(btn, 70, 2));
    entry->entry()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(ring_at(btn, 70, 2));
    // The focus is on the inner text field, yet the ring is drawn by the entry around it. The
    // width is read at run time because the layout may stretch the entry.
    EXPECT_TRUE(ring_at(entry, entry->width() / 2, 2));
}

TEST(RoundedSpinbox, ArrowsStepAndStopAtTheEnds) {
    DoubleVar pre(8.0);
    RoundedSpinbox spin(nullptr, &pre, 0, 60, 1);
    EXPECT_EQ(spin.size(), QSize(114, 34));
    EXPECT_EQ(spin.spin()->width(), 94);
    EXPECT_EQ(spin.spin()->text(), "8"); // the variable's own text
    spin.spin()->stepBy(1);
    EXPECT_EQ(spin.spin()->text(), "9"); // whole numbers from the arrows
    EXPECT_DOUBLE_EQ(pre.get(), 9.0);
    pre.set(59.5);
    // 59.5 + 3 would be 62.5 and stops at 60; the 100 steps down then stop at 0.
    spin.spin()->stepBy(3);
    EXPECT_EQ(pre.text(), "60");
    spin.spin()->stepBy(-100);
    EXPECT_EQ(pre.text(), "0");

    // Setting the text directly skips the key-by-key checks, so unreadable text reaches the
    // variable and fails only when it is read as a number.
    spin.spin()->edit()->setText("abc"); // typed text is kept; the run reports it
    EXPECT_EQ(pre.text(), "abc");
    EXPECT_THROW(pre.get(), velmora::Error);
    // Stepping from text that is no number lands on the lower end, 0, rather than one step above
    // it.
    spin.spin()->stepBy(1);
    EXPECT_EQ(pre.text(), "0");

    DoubleVar fade(0.35);
    RoundedSpinbox fspin(nullptr, &fade, 0.0, 2.0, 0.05, 8, 34, 12, true);
    EXPECT_EQ(fspin.spin()->text(), "0.35");
    // 0.35 + 0.05 must show as "0.4", without a trailing zero or the stray digits of a binary
    // fraction.
    fspin.spin()->stepBy(1);
    EXPECT_EQ(fade.text(), "0.4");
    // A hundred steps from 0.4 would reach 5.4, so the value ends at the limit and shows as "2".
    fspin.spin()->stepBy(100);
    EXPECT_EQ(fade.text(), "2");
    EXPECT_DOUBLE_EQ(fade.get(), 2.0);
}

// Seconds show as the user would write them: whole values without a point, fractions as they
// are, whether the window set them or the arrows reached them.
TEST(RoundedSpinbox, WholeValuesShowAsWholeNumbers) {
    struct Case {
        double value;
        bool is_float; // the crossfade's field, stepping by hundredths
        // Zero checks the text of a value set by the window; any other number checks the text the
        // arrows produce.
        int steps;
        const char* shown;
    };
    const Case cases[] = {
        {8.0, false, 0, "8"},    {2.5, false, 0, "2.5"},  {0.0, false, 0, "0"},
        {60.0, false, 0, "60"},  {0.35, true, 0, "0.35"}, {1.0, true, 0, "1"},
        {0.35, true, 1, "0.4"},  {0.95, true, 1, "1"},    {0.05, true, -1, "0"},
        {1.0, true, -1, "0.95"}, {7.0, false, 1, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.value << (c.is_float ? " fade" : "") << " steps " << c.steps);
        DoubleVar var(c.value);
        RoundedSpinbox spin(nullptr, &var, 0, 60, c.is_float ? 0.05 : 1, 8, 34, 12, c.is_float);
        // Skipped for zero, so that no stepping code can rewrite the text under test.
        if (c.steps != 0) {
            spin.spin()->stepBy(c.steps);
        }
        EXPECT_EQ(spin.spin()->text(), c.shown);
        // The variable's text is checked as well as the field's, since the two could be formatted
        // differently.
        EXPECT_EQ(var.text(), c.shown);
    }
}

TEST(BoundVar, TypedReadsOfText) {
    IntVar fps(12);
    EXPECT_EQ(fps.text(), "12");
    // The text is stored as typed and interpreted only by get(), which ignores the spaces around
    // the number.
    fps.set_text(" 7 ");
    EXPECT_EQ(fps.get(), 7);
    // Fractions are cut off, not rounded: 3.9 gives 3.
    fps.set_text("3.9");
    EXPECT_EQ(fps.get(), 3);
    fps.set_text("twelve");
    EXPECT_THROW(fps.get(), velmora::Error);
    EXPECT_EQ(DoubleVar(2.0).text(), "2");
    EXPECT_EQ(DoubleVar(0.35).text(), "0.35");
    DoubleVar inf;
    // Number parsers commonly accept "inf", so it has to be refused separately from plain words.
    inf.set_text("inf");
    EXPECT_THROW(inf.get(), velmora::Error);
    BoolVar cut;
    EXPECT_FALSE(cut.get());
    cut.set(true);
    EXPECT_TRUE(cut.get());
}

// ---------------------------------------------------------------- drop-down

TEST(RoundedDropdown, LabelPlaceholderAndValues) {
    // The language is shared between tests and decides the text shown while nothing is chosen, so
    // it is fixed before the first label is built.
    set_lang("en");
    StringVar audio;
    RoundedDropdown dd(nullptr, &audio, {}, 420);
    EXPECT_EQ(dd.btn()->text(), "Select…  ▾");
    EXPECT_EQ(dd.btn()->width(), 420);

    StringVar other;
    RoundedDropdown with_placeholder(nullptr, &other, {}, 220, QString("Pick one"));
    EXPECT_EQ(with_placeholder.btn()->text(), "Pick one  ▾");

    dd.set_values({"1 - Game", "2 - Mic", "1+2"});
    // Choosing writes the variable and the label together.
    dd.select("2 - Mic");
    EXPECT_EQ(audio.get(), "2 - Mic");
    EXPECT_EQ(dd.btn()->text(), "2 - Mic  ▾");
    dd.set_values({"1 - aac (2ch)"}); // the value is kept though not in the list
    EXPECT_EQ(audio.get(), "2 - Mic");
    EXPECT_EQ(dd.btn()->text(), "2 - Mic  ▾");
    audio.set("  spaced  ");
    // Spaces around the value are dropped for display, before the arrow is appended.
    EXPECT_EQ(dd.label(), "spaced  ▾");

    // The placeholder follows the language when the label is put on again.
    audio.set("");
    set_lang("de");
    dd.refresh_label();
    EXPECT_EQ(dd.btn()->text(), "Auswählen…  ▾");
    // The language outlives this test, so it is put back for the next one.
    set_lang("en");
}

TEST(RoundedDropdown, MenuEntriesAndChoice) {
    set_lang("fr");
    StringVar audio;
    RoundedDropdown dd(nullptr, &audio, {}, 420);
    dd.show();
    QTest::mouseClick(dd.btn(), Qt::LeftButton);
    ASSERT_NE(dd.menu(), nullptr);
    // An empty list still opens a menu, with a single disabled entry that explains why there is
    // nothing to choose.
    ASSERT_EQ(dd.menu()->actions().size(), 1);
    EXPECT_EQ(dd.menu()->actions()[0]->text(), "Aucun canal audio détecté");
    EXPECT_FALSE(dd.menu()->actions()[0]->isEnabled());
    dd.menu()->close();
    set_lang("en");

    dd.set_values({"1 - Game", "2 - Mic", "1+2"});
    // Returns while the menu is still open, which is what lets the lines below inspect it.
    dd.open_menu();
    ASSERT_NE(dd.menu(), nullptr);
    QStringList texts;
    for (QAction* a : dd.menu()->actions()) {
        texts << a->text();
    }
    EXPECT_EQ(texts, QStringList({"1 - Game", "2 - Mic", "1+2"}));
    // The menu hangs directly from the lower edge of the field, in screen coordinates.
    EXPECT_EQ(dd.menu()->pos().y(), dd.mapToGlobal(QPoint(0, 0)).y() + dd.height());
    // Triggering the action takes the same path as a user's choice, so both variable and label
    // must follow.
    dd.menu()->actions()[2]->trigger();
    EXPECT_EQ(audio.get(), "1+2");
    EXPECT_EQ(dd.btn()->text(), "1+2  ▾");
}

TEST(RoundedDropdown, MenuWidthEstimateAndPlacement) {
    const struct {
        // -1 stands for an empty list, which is different from a list whose longest text is empty.
        int longest;
        int est;
    } cases[] = {{-1, 220}, {0, 220},  {25, 220}, {26, 222},
                 {60, 460}, {74, 558}, {75, 560}, {200, 560}};
    // The estimate is 7 pixels a character plus 40, held between 220 and 560: 26 characters give
    // 222, 25 would give 215 and are raised to 220, and 75 would give 565 and are cut to 560.
    for (const auto& c : cases) {
        const QStringList values =
            c.longest < 0 ? QStringList() : QStringList{"x", QString(c.longest, QChar('a'))};
        EXPECT_EQ(detail::menu_width_estimate(values), c.est) << c.longest;
    }
    // Ten characters give 110, well below the minimum.
    EXPECT_EQ(detail::menu_width_estimate({"ääääää€€€€"}), 220);
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(detail::menu_x(100, 220, screen), 100);
    EXPECT_EQ(detail::menu_x(1690, 220, screen), 1690);
    // The right end stays 10 pixels inside the screen: 1920 - 220 - 10 = 1690. A menu wider than
    // the screen would start at a negative position and is held at 10 instead.
    EXPECT_EQ(detail::menu_x(1800, 220, screen), 1690);
    EXPECT_EQ(detail::menu_x(1800, 5000, screen), 10);
}

} // namespace
} // namespace velmora::app

namespace velmora::app {
namespace {

// A goal that was found and wanted but got no clip is named in the outcome with why, under
// the count it leaves short.
TEST(OutcomePanel, NamesEveryWantedGoalWithoutAClip) {
    set_lang("en");
    pipeline::JobResult r;
    // Two of the three goals are missing from the highlights but only one has a reason in the
    // list, so the panel must take its counts from these fields and its lines from the list.
    r.goals_found = 3;
    r.goals_cut = 1;
    const std::string why = "The goal at 00:05 (match 1) was not cut: it lies after the end of "
                            "the recording (00:04).";
    r.goals_not_cut = {{model::GoalEvent{5.0, "oben", "MY", 1, {-1, -1}, {-1, -1}}, why}};
    // A full path goes in, and the expected text shows only the file name.
    r.delivered = {"/videos/out/highlights.mp4"};
    // The callback takes the place of opening a link and reports success, so the test starts no
    // other program.
    OutcomePanel panel(nullptr, [](const QUrl&) { return true; });
    panel.show_success(r);
    const std::string text = panel.text_label()->text().toStdString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // text after the file name is left open.
    EXPECT_EQ(
        text.rfind("3 goals found, 1 in the highlights.\n" + why + "\nDelivered:\n  highlights.mp4",
                   0),
        0u)
        << text;
}

} // namespace
} // namespace velmora::app
