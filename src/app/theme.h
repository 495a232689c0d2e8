// The front end's own green theme: the palette every window uses, the font, the rounded
// shape that buttons and fields are drawn as, and the cursor fall-back rule.
#pragma once

#include <QColor>
#include <QFont>
#include <QPolygonF>

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

class QCheckBox;
class QPainter;
class QWidget;

namespace velmora::app {

inline constexpr const char* GRASS_BG = "#1B7F2A";  // window and default widget background
inline constexpr const char* HEADER_BG = "#0F5F18"; // header and title bars
inline constexpr const char* PANEL_BG = "#137A20";  // section panels and their rows
inline constexpr const char* FIELD_BG = "#0E5A16";  // inside of fields, log text area
inline constexpr const char* BTN_BG = "#0F5F18";    // buttons, popovers, menus
inline constexpr const char* BTN_HOVER = "#167C21"; // hovered button, highlighted entry
inline constexpr const char* BORDER = "#2FD164";    // 1-pixel outlines and frames
inline constexpr const char* TEXT = "#FFFFFF";      // all text and text cursors
// The ring around the control that has keyboard focus: yellow stands out on every green.
inline constexpr const char* FOCUS_RING = "#FFD54A";

// The three colours of a disabled RoundedButton.
inline constexpr const char* DISABLED_FILL = "#0B3C10";
inline constexpr const char* DISABLED_OUTLINE = "#1B6B26";
inline constexpr const char* DISABLED_TEXT = "#BFD7C2";

// "Segoe UI" at `points`, or a close sans-serif where it is not installed.
QFont ui_font(int points, bool bold = false, bool underline = false);

// The style sheet that gives a label the theme's text colour.
QString text_colour_style();

// The style sheet of the progress bar: the field colour with a green fill and white text.
QString progress_bar_style();

// The style sheet of a themed scroll area: slim bars with a rounded button-coloured handle.
QString scroll_bar_style();

// Cursor names, tried in order by safe_cursor(). The hand list names a pointing hand three
// ways for platforms that lack one or the other.
inline constexpr std::array<std::string_view, 3> HAND_CURSORS = {"hand2", "pointinghand", "hand1"};

// Sets the first cursor name the platform knows, else the default cursor. Never fails.
void safe_cursor(QWidget* widget, std::span<const std::string_view> names);
inline void safe_cursor(QWidget* widget, std::initializer_list<std::string_view> names) {
    safe_cursor(widget, std::span<const std::string_view>(names.begin(), names.size()));
}

// Gives a widget a solid background colour.
void set_background(QWidget* widget, const QColor& color);

// A check box in the theme: white text and mark on a field-coloured box, the focus ring's
// colour for its focus frame, on `bg`.
void style_check_box(QCheckBox* box, const QColor& bg);

// Space, Return and Enter: the keys that press a focused button.
bool is_press_key(int key);

namespace detail {

// The closed, smoothed outline of the rounded shape from (x1, y1) to (x2, y2): twelve points
// around the rectangle, each corner a quadratic arc with the corner as control point, each
// arc drawn as 24 straight steps. The radius is clamped to [0, half the smaller side].
QPolygonF rounded_rect_outline(double x1, double y1, double x2, double y2, double r);

// Fills and strokes that outline on the painter (pixel-aligned like a canvas) and returns
// it.
QPolygonF rounded_rect(QPainter& painter, double x1, double y1, double x2, double y2, double r,
                       const QColor& fill, const QColor& outline, double width);

// The keyboard-focus ring: the rounded outline in FOCUS_RING, two pixels wide, without fill.
void focus_ring(QPainter& painter, double x1, double y1, double x2, double y2, double r);

} // namespace detail

} // namespace velmora::app
