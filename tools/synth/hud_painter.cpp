#include "synth/hud_painter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velmora::synth {

namespace {

constexpr int SUBPIXEL_SHIFT = 4; // cv drawing with 1/16 pixel precision
constexpr double SUBPIXEL = 1 << SUBPIXEL_SHIFT;
constexpr double PI = 3.141592653589793;

// The classic digit: 20 pixels high, Hershey strokes stretched to 1.15 of their width.
constexpr int CLASSIC_DIGIT_H = 20;
constexpr double HERSHEY_STRETCH = 1.15;
// Two digits (or a wide one) are squeezed to this width: inside the disc, clear of its rim.
constexpr int DIGITS_MAX_W = 22;

// Goal banners.
constexpr double STRIP_IN_S = 0.6;  // sliding in from the clock side over the score box
constexpr double STRIP_OUT_S = 0.5; // sliding out to the left
constexpr int STRIP_W = 110;
constexpr int STRIP_REST_X = 148; // at rest it covers the accent bar and the tag
const cv::Scalar STRIP_BGR{0, 200, 255};
const cv::Scalar STRIP_TEXT_BGR{30, 30, 30};
constexpr double FLASH_PERIOD_S = 0.5; // lit for the first half of each period
constexpr double PULSE_HZ = 1.5;
constexpr double PULSE_DEPTH = 0.6; // the box goes this far towards the other end
const cv::Scalar PULSE_LOW_BGR{90, 90, 90};
const cv::Scalar PULSE_HIGH_BGR{200, 200, 200};
constexpr int PULSE_STEPS = 12;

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

cv::Mat hershey_score_ink(int score) {
    return text_ink(std::to_string(std::max(score, 0)), cv::FONT_HERSHEY_DUPLEX, 0.8, 3);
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

// The ink grown by `px` frame pixels once fitted to `box`, and the box it then fills.
std::pair<cv::Mat, cv::Rect> outline_of(const cv::Mat& ink, const cv::Rect& box, int px) {
    const int rx = static_cast<int>(std::ceil(px * ink.cols / static_cast<double>(box.width)));
    const int ry = static_cast<int>(std::ceil(px * ink.rows / static_cast<double>(box.height)));
    cv::Mat padded;
    cv::copyMakeBorder(ink, padded, ry, ry, rx, rx, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat grown;
    cv::dilate(padded, grown,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * rx + 1, 2 * ry + 1)));
    return {grown, cv::Rect(box.x - px, box.y - px, box.width + 2 * px, box.height + 2 * px)};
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

// How one score box is drawn.
struct BoxStyle {
    BoxShape shape = BoxShape::Disc;
    std::optional<double> digit_height; // share of the region's height; none: the classic 20 px
    bool truetype = false;
    int outline = 0;
};

struct BoxColours {
    cv::Scalar box;
    cv::Scalar ink;
    cv::Scalar outline;
    bool draw_box = true;
};

void paint_score_box(cv::Mat& img, cv::Point origin, const cv::Rect& region, const cv::Mat& ink,
                     const BoxStyle& style, const BoxColours& colours) {
    const cv::Point2d c = region_centre(region, origin);
    if (colours.draw_box && style.shape == BoxShape::Disc) {
        const cv::Size axes(static_cast<int>(std::lround(13.0 * SUBPIXEL)),
                            static_cast<int>(std::lround(11.4 * SUBPIXEL)));
        cv::ellipse(img, subpixel(c.x, c.y), axes, 0.0, 0.0, 360.0, colours.box, cv::FILLED,
                    cv::LINE_AA, SUBPIXEL_SHIFT);
    } else if (colours.draw_box && style.shape == BoxShape::Rounded) {
        fill_rounded_rect(img, region - origin, 4, colours.box);
    }
    // A digit that fills most of the box's height: large digits differ in more cells of the
    // analyser's coarse 8x8 pattern (a 0 and a 1 by more than a third of them).
    // The outline counts into the box: digit and outline stay inside the score region.
    const int h = std::min(region.height - 2 * style.outline,
                           style.digit_height
                               ? static_cast<int>(std::lround(*style.digit_height * region.height))
                               : CLASSIC_DIGIT_H);
    const double stretch = style.truetype ? 1.0 : HERSHEY_STRETCH;
    const int w =
        std::min(DIGITS_MAX_W - 2 * style.outline,
                 static_cast<int>(std::lround(stretch * h * ink.cols / std::max(1, ink.rows))));
    const cv::Rect box(static_cast<int>(std::lround(c.x + origin.x - (w - 1) / 2.0)),
                       static_cast<int>(std::lround(c.y + origin.y - (h - 1) / 2.0)), w, h);
    if (style.outline > 0 && !ink.empty()) {
        const auto [grown, around] = outline_of(ink, box, style.outline);
        blend_ink(img, origin, grown, around, colours.outline);
    }
    blend_ink(img, origin, ink, box, colours.ink);
}

void paint_tag(cv::Mat& img, cv::Point origin, const cv::Rect& region, const std::string& tag,
               const cv::Scalar& colour) {
    // Fitted into a fixed box: tags then fill the region, so different letters give clearly
    // different shapes, and one tag looks the same in both rows (the box sits at the same
    // place in the 60- and the 61-pixel-wide region).
    const cv::Mat ink = text_ink(tag, cv::FONT_HERSHEY_SIMPLEX, 0.6, 2);
    blend_ink(img, origin, ink, cv::Rect(region.x + 3, region.y + 3, 54, 14), colour);
}

cv::Scalar mix(const cv::Scalar& a, const cv::Scalar& b, double f) {
    return a * (1.0 - f) + b * f;
}

} // namespace

void draw_score_rim(cv::Mat& img, cv::Point origin, const cv::Rect& region) {
    cv::circle(img, subpixel(region_centre(region, origin).x, region_centre(region, origin).y),
               static_cast<int>(std::lround(RIM_RADIUS * SUBPIXEL)), RIM_BGR, cv::FILLED,
               cv::LINE_AA, SUBPIXEL_SHIFT);
}

void draw_score_box(cv::Mat& img, cv::Point origin, const cv::Rect& region, int score) {
    paint_score_box(img, origin, region, hershey_score_ink(score), {},
                    {DISC_BGR, DIGIT_BGR, DIGIT_BGR});
}

void draw_tag(cv::Mat& img, cv::Point origin, const cv::Rect& region, const std::string& tag) {
    paint_tag(img, origin, region, tag, TAG_BGR);
}

HudPainter::HudPainter(double opacity) : opacity_(std::clamp(opacity, 0.0, 1.0)) {
    look_.hud_opacity = opacity_;
}

HudPainter::HudPainter(const Look& look) : HudPainter(look.hud_opacity) {
    look_ = look;
    look_.hud_opacity = opacity_;
    if (!look.digit_font_file.empty()) {
        font_ = std::make_unique<DigitFont>(look.digit_font_file);
    }
}

const cv::Mat& HudPainter::score_ink(int score) {
    if (font_) {
        return font_->ink(std::to_string(std::max(score, 0)));
    }
    auto it = hershey_ink_.find(score);
    if (it == hershey_ink_.end()) {
        it = hershey_ink_.emplace(score, hershey_score_ink(score)).first;
    }
    return it->second;
}

HudPainter::BannerState HudPainter::banner_state(const HudContent& hud) const {
    BannerState b;
    if (look_.goal_banner_s <= 0.0 || hud.banner_row < 0 || hud.banner_t < 0.0 ||
        hud.banner_t >= look_.goal_banner_s) {
        return b;
    }
    b.row = hud.banner_row;
    if (look_.goal_banner == GoalBanner::Flash) {
        b.flash = std::fmod(hud.banner_t, FLASH_PERIOD_S) < FLASH_PERIOD_S / 2.0;
    } else if (look_.goal_banner == GoalBanner::Pulse) {
        const double level = 0.5 - 0.5 * std::cos(2.0 * PI * PULSE_HZ * hud.banner_t);
        b.pulse = static_cast<int>(std::lround(level * PULSE_STEPS));
    }
    return b;
}

void HudPainter::paint_boxes(cv::Mat& img, const HudContent& hud, const BannerState& banner,
                             bool solid) {
    const cv::Point origin = HUD_BOUNDS.tl();
    const bool light_box = look_.polarity == Polarity::DarkOnLight;
    BoxStyle style;
    style.shape = look_.score_box;
    style.digit_height = look_.digit_height;
    style.truetype = font_ != nullptr;
    style.outline = look_.digit_outline;
    if (style.shape == BoxShape::Disc && !solid) { // both bezels before the discs: they overlap
        for (const cv::Rect& region : {OBEN_SCORE, UNTEN_SCORE}) {
            cv::circle(img,
                       subpixel(region_centre(region, origin).x, region_centre(region, origin).y),
                       static_cast<int>(std::lround(RIM_RADIUS * SUBPIXEL)),
                       light_box ? RIM_BGR : DARK_RIM_BGR, cv::FILLED, cv::LINE_AA, SUBPIXEL_SHIFT);
        }
    }
    for (int row = 0; row < 2; ++row) {
        const cv::Rect& region = row == 0 ? OBEN_SCORE : UNTEN_SCORE;
        BoxColours colours;
        if (solid) {
            // A dark box is as translucent as the panel; a light box and all ink are opaque.
            colours = {cv::Scalar::all(255), cv::Scalar::all(255), cv::Scalar::all(255), light_box};
        } else if (light_box) {
            colours = {DISC_BGR, DIGIT_BGR, cv::Scalar::all(255), true};
        } else {
            colours = {DARK_BOX_BGR, LIGHT_DIGIT_BGR, cv::Scalar::all(0), true};
        }
        if (!solid && banner.row == row && banner.pulse > 0) {
            // A light box dims, a dark one lights up; without a box the light digit dims.
            const double f = PULSE_DEPTH * banner.pulse / static_cast<double>(PULSE_STEPS);
            if (style.shape == BoxShape::None) {
                colours.ink = mix(colours.ink, PULSE_LOW_BGR, f);
            } else {
                colours.box = mix(colours.box, light_box ? PULSE_LOW_BGR : PULSE_HIGH_BGR, f);
            }
        }
        paint_score_box(img, origin, region, score_ink(row == 0 ? hud.score_oben : hud.score_unten),
                        style, colours);
    }
}

void HudPainter::rebuild(const HudContent& hud, const BannerState& banner) {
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
    if (banner.flash) {
        // The scoring row's panel lights up in its team's colour, under its tag and score box.
        const cv::Rect band = banner.row == 0
                                  ? cv::Rect(HUD_PANEL.x + 2, 60, HUD_PANEL.width - 4, 25)
                                  : cv::Rect(HUD_PANEL.x + 2, 85, HUD_PANEL.width - 4, 25);
        panel_(band - origin).setTo(accent_colour(banner.row == 0 ? hud.tag_oben : hud.tag_unten));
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
    paint_boxes(panel_, hud, banner, false);
    if (opacity_ < 1.0) {
        const cv::Scalar full = cv::Scalar::all(255);
        cv::Mat solid(HUD_BOUNDS.size(), CV_8UC3, cv::Scalar::all(0));
        paint_tag(solid, origin, OBEN_TAG, hud.tag_oben, full);
        paint_tag(solid, origin, UNTEN_TAG, hud.tag_unten, full);
        paint_boxes(solid, hud, banner, true);
        cv::cvtColor(solid, solid_, cv::COLOR_BGR2GRAY);
    }
    cached_ = hud;
    cached_.clock.clear();
    cached_banner_ = banner;
    valid_ = true;
}

void HudPainter::draw_strip(cv::Mat& img, cv::Mat* solid, const HudContent& hud) const {
    if (look_.goal_banner != GoalBanner::Strip || look_.goal_banner_s <= 0.0 ||
        hud.banner_row < 0 || hud.banner_t < 0.0 || hud.banner_t >= look_.goal_banner_s) {
        return;
    }
    const double s = look_.goal_banner_s;
    const double t = hud.banner_t;
    const double in = std::min(STRIP_IN_S, s / 3.0);
    const double out = std::min(STRIP_OUT_S, s / 3.0);
    const double right = HUD_PANEL.br().x;
    double x = STRIP_REST_X;
    if (t < in) {
        x = right - (right - STRIP_REST_X) * t / in;
    } else if (t > s - out) {
        x = STRIP_REST_X - STRIP_W * (t - (s - out)) / out;
    }
    const cv::Rect& tag = hud.banner_row == 0 ? OBEN_TAG : UNTEN_TAG;
    const cv::Rect strip(static_cast<int>(std::lround(x)), tag.y, STRIP_W, tag.height);
    const cv::Rect inner(HUD_PANEL.x + 2, HUD_PANEL.y, HUD_PANEL.width - 4, HUD_PANEL.height);
    const cv::Rect shown = strip & inner;
    if (shown.empty()) {
        return;
    }
    cv::Mat picture(strip.size(), CV_8UC3, STRIP_BGR);
    put_centred(picture, cv::Point(0, 0), "GOAL", {STRIP_W / 2.0, tag.height / 2.0 - 1.0},
                cv::FONT_HERSHEY_DUPLEX, 0.5, 1, STRIP_TEXT_BGR);
    const cv::Point origin = HUD_BOUNDS.tl();
    picture(shown - strip.tl()).copyTo(img(shown - origin));
    if (solid != nullptr) {
        (*solid)(shown - origin).setTo(255);
    }
}

void HudPainter::draw(cv::Mat& canvas, cv::Point origin, const HudContent& hud, double alpha) {
    if (alpha <= 0.0) {
        return;
    }
    const BannerState banner = banner_state(hud);
    if (!valid_ || hud.tag_oben != cached_.tag_oben || hud.tag_unten != cached_.tag_unten ||
        hud.score_oben != cached_.score_oben || hud.score_unten != cached_.score_unten ||
        !(banner == cached_banner_)) {
        rebuild(hud, banner);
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
        draw_strip(scratch_, &solid, hud);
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
    draw_strip(scratch_, nullptr, hud);
    if (alpha >= 1.0) {
        scratch_(src).copyTo(dst, mask_(src));
        return;
    }
    cv::addWeighted(dst, 1.0 - alpha, scratch_(src), alpha, 0.0, blend_);
    blend_.copyTo(dst, mask_(src));
}

} // namespace velmora::synth
