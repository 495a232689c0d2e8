/*
 * Turns the theme's colour constants into fonts, palettes, style sheets, cursors and painted
 * shapes. The palette helpers change the widget they are given, while the style functions only
 * return text for the caller to apply. Both painting functions take their geometry from
 * rounded_rect_outline, so a filled shape and its focus ring share one kind of corner curve. No
 * state is kept between calls, and a painter comes back with the settings it arrived with.
 */
#include "app/theme.h"

#include <QCheckBox>
#include <QPainter>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace velmora::app {

QFont ui_font(int points, bool bold, bool underline) {
    QFont font;
    // The first installed family wins; the later ones are close, widely shipped sans-serifs.
    font.setFamilies(QStringList{"Segoe UI", "Selawik", "Noto Sans", "Open Sans",
                                 "DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans",
                                 "Arial"});
    // Matters only when none of the families is installed: Qt then looks for some other
    // sans-serif.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

void safe_cursor(QWidget* widget, std::span<const std::string_view> names) {
    if (widget == nullptr) {
        return;
    }
    static constexpr std::array<std::pair<std::string_view, Qt::CursorShape>, 9> known = {{
        {"hand2", Qt::PointingHandCursor},
        {"pointinghand", Qt::PointingHandCursor},
        {"hand1", Qt::PointingHandCursor},
        {"arrow", Qt::ArrowCursor},
        {"xterm", Qt::IBeamCursor},
        {"watch", Qt::WaitCursor},
        {"crosshair", Qt::CrossCursor},
        {"fleur", Qt::SizeAllCursor},
        {"question_arrow", Qt::WhatsThisCursor},
    }};
    // The caller's order decides, not the table's: {"nosuch", "xterm", "arrow"} gives the I-beam,
    // because unknown names are passed over.
    for (const auto name : names) {
        for (const auto& [known_name, shape] : known) {
            if (known_name == name) {
                widget->setCursor(shape);
                return;
            }
        }
    }
    // Also drops a cursor set by an earlier call, so the widget shows its parent's cursor again.
    widget->unsetCursor();
}

void set_background(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    // Without this a child widget does not paint its Window colour and the parent shows through.
    widget->setAutoFillBackground(true);
}

namespace detail {

QPolygonF rounded_rect_outline(double x1, double y1, double x2, double y2, double r) {
    // A 100 x 20 rectangle asked for r = 15 gets 10, so that the arcs of two corners cannot
    // overlap. The outer max turns the negative half-sides of an inverted rectangle into radius 0.
    r = std::max(0.0, std::min({r, (x2 - x1) / 2.0, (y2 - y1) / 2.0}));
    const std::array<QPointF, 12> pts = {{
        {x1 + r, y1},
        {x2 - r, y1},
        {x2, y1},
        {x2, y1 + r},
        {x2, y2 - r},
        {x2, y2},
        {x2 - r, y2},
        {x1 + r, y2},
        {x1, y2},
        {x1, y2 - r},
        {x1, y1 + r},
        {x1, y1},
    }};
    constexpr int steps = 24;
    QPolygonF outline;
    outline.reserve(int(pts.size()) * steps);
    const std::size_t n = pts.size();
    // Each point is the control point of an arc running between the midpoints of its two
    // neighbouring segments. At a corner with r = 8 the curve therefore leaves the edge 4 pixels
    // before the corner, not 8. The points beside the corners have both neighbours on the same
    // edge, so their arcs are straight runs.
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& a = pts[(i + n - 1) % n];
        const QPointF& p = pts[i];
        const QPointF& b = pts[(i + 1) % n];
        const QPointF start = (a + p) / 2.0;
        const QPointF end = (p + b) / 2.0;
        // Each arc's end point is the next arc's start point, so it is emitted only once.
        for (int s = 0; s < steps; ++s) {
            const double t = double(s) / steps;
            const double u = 1.0 - t;
            outline << u * u * start + 2.0 * u * t * p + t * t * end;
        }
    }
    return outline;
}

namespace {
// The same outline without points that lie on a straight line between their neighbours:
// long runs of tiny collinear steps make the smoothed stroke of an edge visibly fainter.
QPolygonF without_collinear_points(const QPolygonF& poly) {
    // Repeated points go first, because a zero-length step has a zero cross product and would make
    // a true corner look straight. With radius 0 three of the twelve points coincide at each
    // corner, which gives such repeats.
    QPolygonF unique;
    for (const QPointF& p : poly) {
        if (unique.isEmpty() || p != unique.back()) {
            unique << p;
        }
    }
    while (unique.size() > 1 && unique.front() == unique.back()) {
        unique.pop_back();
    }
    QPolygonF out;
    const qsizetype n = unique.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& a = unique[(i + n - 1) % n];
        const QPointF& p = unique[i];
        const QPointF& b = unique[(i + 1) % n];
        // Cross product of the steps into and out of p: (0,0), (1,0), (2,0) gives 0 and p is
        // dropped, while (0,0), (1,0), (1,1) gives 1 and p stays. The small tolerance absorbs
        // rounding on straight edges.
        const double cross = (p.x() - a.x()) * (b.y() - p.y()) - (p.y() - a.y()) * (b.x() - p.x());
        if (std::abs(cross) > 1e-9) {
            out << p;
        }
    }
    // A shape without area, such as one of zero width, loses too many points to form a polygon and
    // is drawn from the original list.
    return out.size() >= 3 ? out : poly;
}
} // namespace

QPolygonF rounded_rect(QPainter& painter, double x1, double y1, double x2, double y2, double r,
                       const QColor& fill, const QColor& outline, double width) {
    const QPolygonF shape = rounded_rect_outline(x1, y1, x2, y2, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Canvas coordinates name pixels; a 1-pixel line through pixel centres stays crisp.
    painter.translate(0.5, 0.5);
    painter.setBrush(fill);
    // No outline needs an explicit NoPen, since Qt draws a pen of width 0 as a one-pixel line.
    painter.setPen(width > 0 ? QPen(outline, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
                             : QPen(Qt::NoPen));
    painter.drawPolygon(without_collinear_points(shape));
    painter.restore();
    // The full outline in the caller's coordinates, without the half-pixel shift used for drawing.
    return shape;
}

void focus_ring(QPainter& painter, double x1, double y1, double x2, double y2, double r) {
    // Inset by one pixel because the two-pixel pen is centred on the path: it covers x1 to x1 + 2
    // and stays within the rectangle.
    const QPolygonF shape = rounded_rect_outline(x1 + 1, y1 + 1, x2 - 1, y2 - 1, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(FOCUS_RING), 2.0));
    painter.drawPolygon(shape);
    painter.restore();
}

} // namespace detail

void style_check_box(QCheckBox* box, const QColor& bg) {
    box->setFont(ui_font(10));
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, QColor(TEXT));
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::Base, QColor(FIELD_BG));        // the indicator's inside
    pal.setColor(QPalette::Text, QColor(TEXT));            // its check mark
    pal.setColor(QPalette::Highlight, QColor(FOCUS_RING)); // its focus frame
    box->setPalette(pal);
    box->setFocusPolicy(Qt::StrongFocus);
}

bool is_press_key(int key) {
    // Qt reports the main Return key and the keypad's Enter as different keys.
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

QString text_colour_style() {
    return QString("color: %1;").arg(TEXT);
}

QString progress_bar_style() {
    // The fill is darker than BORDER so that the white percentage stays readable on it.
    return QString("QProgressBar { background: %1; border: 1px solid %2; border-radius: 4px;"
                   " color: %3; text-align: center; }"
                   "QProgressBar::chunk { background: #249A3A; border-radius: 3px; }")
        .arg(FIELD_BG, BORDER, TEXT);
}

QString scroll_bar_style() {
    // Zero-sized line controls remove the arrow buttons, and the minimum handle lengths keep it
    // large enough to grab when the content is very long.
    return QString(
               "QScrollBar { background: %1; border: none; }"
               "QScrollBar:vertical { width: 12px; }"
               "QScrollBar:horizontal { height: 12px; }"
               "QScrollBar::handle { background: %2; border: 1px solid %3; border-radius: 5px; }"
               "QScrollBar::handle:vertical { min-height: 30px; }"
               "QScrollBar::handle:horizontal { min-width: 30px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(GRASS_BG, BTN_BG, BORDER);
}

} // namespace velmora::app
