#include "synth/hud_painter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velmora::synth {

namespace {

constexpr int SUBPIXEL_SHIFT = 4; // cv drawing with 1/16 pixel precision
constexpr double SUBPIXEL = 1 << SUBPIXEL_SHIFT;

cv::Point subpixel(double x, double y) {
    return {static_cast<int>(std::lround(x * SUBPIXEL)),
            static_cast<int>(std::lround(y * SUBPIXEL))};
}

void fill_rounded_rect(cv::Mat& img, const cv::Rect& r, int radius, const cv::Scalar& colour) {
    cv::rectangle(img, cv::Rect(r.x + radius, r.y, r.width - 2 * radius, r.height), colour,
                  cv::FILLED);
    cv::rectangle(img, cv::Rect(r.x, r.y + radius, r.width, r.height - 2 * radius), colour,
                  cv::FILLED);
    for (const cv::Point c : {cv::Point(r.x + radius, r.y + radius),
                              cv::Point(r.x + r.width - 1 - radius, r.y + radius),
                              cv::Point(r.x + radius, r.y + r.height - 1 - radius),
                              cv::Point(r.x + r.width - 1 - radius, r.y + r.height - 1 - radius)}) {
        cv::circle(img, c, radius, colour, cv::FILLED, cv::LINE_8);
    }
}

// A team colour for the accent bar beside the tag (outside the tag region), from the tag.
cv::Scalar accent_colour(const std::string& tag) {
    static const cv::Scalar palette[] = {{40, 40, 200},  {200, 110, 30}, {40, 190, 230},
                                         {60, 170, 60},  {170, 60, 150}, {230, 230, 230},
                                         {30, 120, 240}, {160, 160, 40}};
    unsigned h = 0;
    for (const char c : tag) {
        h = h * 31 + static_cast<unsigned char>(c);
    }
    return palette[h % (sizeof palette / sizeof palette[0])];
}

cv::Point2d region_centre(const cv::Rect& region, cv::Point origin) {
    return {region.x + (region.width - 1) / 2.0 - origin.x,
            region.y + (region.height - 1) / 2.0 - origin.y};
}

// The coverage (0..255) of `text` drawn four times larger than `scale` and cut to its ink, to
// be fitted into a box of any size; empty for a text without ink.
cv::Mat text_ink(const std::string& text, int font, double scale, int thickness) {
    constexpr int UPSCALE = 4;
    int baseline = 0;
    const cv::Size size =
        cv::getTextSize(text, font, scale * UPSCALE, thickness * UPSCALE, &baseline);
    cv::Mat big(size.height + baseline + 8 * UPSCALE, size.width + 8 * UPSCALE, CV_8UC1,
                cv::Scalar(0));
    cv::putText(big, text, cv::Point(4 * UPSCALE, 4 * UPSCALE + size.height), font, scale * UPSCALE,
                cv::Scalar(255), thickness * UPSCALE, cv::LINE_AA);
    cv::Mat points;
    cv::findNonZero(big, points);
    if (points.empty()) {
        return {};
    }
    return big(cv::boundingRect(points)).clone();
}

// Blends `colour` into `img` (whose pixel (0,0) is frame pixel `origin`) with the coverage
// `ink` resized to `box` (frame pixels).
void blend_ink(cv::Mat& img, cv::Point origin, const cv::Mat& ink, const cv::Rect& box,
               const cv::Scalar& colour) {
    if (ink.empty() || box.empty()) {
        return;
    }
    cv::Mat coverage;
    cv::resize(ink, coverage, box.size(), 0, 0, cv::INTER_AREA);
    const cv::Rect target = (box - origin) & cv::Rect(0, 0, img.cols, img.rows);
    if (target.empty()) {
        return;
    }
    cv::Mat a;
    coverage(target + origin - box.tl()).convertTo(a, CV_32F, 1.0 / 255.0);
    cv::Mat a3;
    cv::merge(std::vector<cv::Mat>(3, a), a3);
    cv::Mat dst;
    img(target).convertTo(dst, CV_32FC3);
    const cv::Mat fill(target.size(), CV_32FC3, colour);
    dst = dst.mul(cv::Scalar::all(1.0) - a3) + fill.mul(a3);
    dst.convertTo(img(target), CV_8UC3);
}

// Puts `text` centred on `centre` (frame pixels, fractional) with a Hershey font.
void put_centred(cv::Mat& img, cv::Point origin, const std::string& text, cv::Point2d centre,
                 int font, double scale, int thickness, const cv::Scalar& colour) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, font, scale, thickness, &baseline);
    const cv::Point org(static_cast<int>(std::lround(centre.x - size.width / 2.0)) - origin.x,
                        static_cast<int>(std::lround(centre.y + size.height / 2.0)) - origin.y);
    cv::putText(img, text, org, font, scale, colour, thickness, cv::LINE_AA);
}

} // namespace

void draw_score_rim(cv::Mat& img, cv::Point origin, const cv::Rect& region) {
    cv::circle(img, subpixel(region_centre(region, origin).x, region_centre(region, origin).y),
               static_cast<int>(std::lround(RIM_RADIUS * SUBPIXEL)), RIM_BGR, cv::FILLED,
               cv::LINE_AA, SUBPIXEL_SHIFT);
}

namespace {

void paint_score_box(cv::Mat& img, cv::Point origin, const cv::Rect& region, int digit,
                     const cv::Scalar& disc, const cv::Scalar& ink_colour) {
    const cv::Point2d c = region_centre(region, origin);
    const cv::Size axes(static_cast<int>(std::lround(13.0 * SUBPIXEL)),
                        static_cast<int>(std::lround(11.4 * SUBPIXEL)));
    cv::ellipse(img, subpixel(c.x, c.y), axes, 0.0, 0.0, 360.0, disc, cv::FILLED, cv::LINE_AA,
                SUBPIXEL_SHIFT);
    // A bold digit that fills the disc's height: large digits differ in more cells of the
    // analyser's coarse 8x8 pattern (a 0 and a 1 by more than a third of them).
    const std::string text = std::to_string(std::clamp(digit, 0, 9));
    const cv::Mat ink = text_ink(text, cv::FONT_HERSHEY_DUPLEX, 0.8, 3);
    const int h = 20;
    const int w = static_cast<int>(std::lround(1.15 * h * ink.cols / std::max(1, ink.rows)));
    const cv::Rect box(static_cast<int>(std::lround(c.x + origin.x - (w - 1) / 2.0)),
                       static_cast<int>(std::lround(c.y + origin.y - (h - 1) / 2.0)), w, h);
    blend_ink(img, origin, ink, box, ink_colour);
}

void paint_tag(cv::Mat& img, cv::Point origin, const cv::Rect& region, const std::string& tag,
               const cv::Scalar& colour) {
    // Fitted into a fixed box: tags then fill the region, so different letters give clearly
    // different shapes, and one tag looks the same in both rows (the box sits at the same
    // place in the 60- and the 61-pixel-wide region).
    const cv::Mat ink = text_ink(tag, cv::FONT_HERSHEY_SIMPLEX, 0.6, 2);
    blend_ink(img, origin, ink, cv::Rect(region.x + 3, region.y + 3, 54, 14), colour);
}

} // namespace

void draw_score_box(cv::Mat& img, cv::Point origin, const cv::Rect& region, int digit) {
    paint_score_box(img, origin, region, digit, DISC_BGR, DIGIT_BGR);
}

void draw_tag(cv::Mat& img, cv::Point origin, const cv::Rect& region, const std::string& tag) {
    paint_tag(img, origin, region, tag, TAG_BGR);
}

HudPainter::HudPainter(double opacity) : opacity_(std::clamp(opacity, 0.0, 1.0)) {}

void HudPainter::rebuild(const HudContent& hud) {
    const cv::Point origin = HUD_BOUNDS.tl();
    panel_.create(HUD_BOUNDS.size(), CV_8UC3);
    panel_.setTo(cv::Scalar::all(0));
    mask_.create(HUD_BOUNDS.size(), CV_8UC1);
    mask_.setTo(0);
    for (const cv::Rect& box : {HUD_PANEL, CLOCK_BOX}) {
        const cv::Rect local = box - origin;
        fill_rounded_rect(panel_, local, 6, PANEL_BGR);
        fill_rounded_rect(mask_, local, 6, cv::Scalar(255));
    }
    // A thin lighter rim along the panel's top edge, for the look only.
    cv::line(panel_, cv::Point(HUD_PANEL.x + 6, HUD_PANEL.y + 1) - origin,
             cv::Point(HUD_PANEL.br().x - 7, HUD_PANEL.y + 1) - origin, cv::Scalar(95, 70, 60));
    cv::rectangle(panel_, cv::Rect(150, OBEN_TAG.y, 7, OBEN_TAG.height) - origin,
                  accent_colour(hud.tag_oben), cv::FILLED);
    cv::rectangle(panel_, cv::Rect(150, UNTEN_TAG.y, 7, UNTEN_TAG.height) - origin,
                  accent_colour(hud.tag_unten), cv::FILLED);
    draw_tag(panel_, origin, OBEN_TAG, hud.tag_oben);
    draw_tag(panel_, origin, UNTEN_TAG, hud.tag_unten);
    draw_score_rim(panel_, origin, OBEN_SCORE); // both rims before the discs: they overlap
    draw_score_rim(panel_, origin, UNTEN_SCORE);
    draw_score_box(panel_, origin, OBEN_SCORE, hud.score_oben);
    draw_score_box(panel_, origin, UNTEN_SCORE, hud.score_unten);
    if (opacity_ < 1.0) {
        const cv::Scalar full = cv::Scalar::all(255);
        cv::Mat solid(HUD_BOUNDS.size(), CV_8UC3, cv::Scalar::all(0));
        paint_tag(solid, origin, OBEN_TAG, hud.tag_oben, full);
        paint_tag(solid, origin, UNTEN_TAG, hud.tag_unten, full);
        paint_score_box(solid, origin, OBEN_SCORE, hud.score_oben, full, full);
        paint_score_box(solid, origin, UNTEN_SCORE, hud.score_unten, full, full);
        cv::cvtColor(solid, solid_, cv::COLOR_BGR2GRAY);
    }
    cached_ = hud;
    cached_.clock.clear();
    valid_ = true;
}

void HudPainter::draw(cv::Mat& canvas, cv::Point origin, const HudContent& hud, double alpha) {
    if (alpha <= 0.0) {
        return;
    }
    if (!valid_ || hud.tag_oben != cached_.tag_oben || hud.tag_unten != cached_.tag_unten ||
        hud.score_oben != cached_.score_oben || hud.score_unten != cached_.score_unten) {
        rebuild(hud);
    }
    const cv::Rect canvas_rect(origin, canvas.size());
    const cv::Rect visible = HUD_BOUNDS & canvas_rect;
    if (visible.empty()) {
        return;
    }
    panel_.copyTo(scratch_);
    const cv::Point2d clock_centre{CLOCK_BOX.x + (CLOCK_BOX.width - 1) / 2.0,
                                   CLOCK_BOX.y + (CLOCK_BOX.height - 1) / 2.0};
    if (!hud.clock.empty()) {
        put_centred(scratch_, HUD_BOUNDS.tl(), hud.clock, clock_centre, cv::FONT_HERSHEY_SIMPLEX,
                    0.55, 1, CLOCK_BGR);
    }
    const cv::Rect src = visible - HUD_BOUNDS.tl();
    cv::Mat dst = canvas(visible - origin);
    if (opacity_ < 1.0) {
        // Per pixel: the panel's opacity, raised to full where a disc or ink covers it.
        cv::Mat solid = solid_.clone();
        if (!hud.clock.empty()) {
            put_centred(solid, HUD_BOUNDS.tl(), hud.clock, clock_centre, cv::FONT_HERSHEY_SIMPLEX,
                        0.55, 1, cv::Scalar(255));
        }
        cv::Mat a;
        solid.convertTo(a, CV_32F, (1.0 - opacity_) / 255.0, opacity_);
        cv::Mat inside;
        mask_.convertTo(inside, CV_32F, std::min(alpha, 1.0) / 255.0);
        a = a.mul(inside);
        cv::Mat a3;
        cv::merge(std::vector<cv::Mat>(3, a(src)), a3);
        cv::Mat under;
        cv::Mat over;
        dst.convertTo(under, CV_32FC3);
        scratch_(src).convertTo(over, CV_32FC3);
        under = under.mul(cv::Scalar::all(1.0) - a3) + over.mul(a3);
        under.convertTo(dst, CV_8UC3);
        return;
    }
    if (alpha >= 1.0) {
        scratch_(src).copyTo(dst, mask_(src));
        return;
    }
    cv::addWeighted(dst, 1.0 - alpha, scratch_(src), alpha, 0.0, blend_);
    blend_.copyTo(dst, mask_(src));
}

} // namespace velmora::synth
