// The game's score HUD as the synthetic recordings draw it: a dark panel in the top-left
// corner with two rows, each a light three-letter team tag and a score box with the goal
// count, plus a match clock beside them. The classic box is a bright disc with a dark Hershey
// digit; the scenario's look chooses other display styles (TrueType digits, polarity, box
// shape, outline, goal banners). All coordinates are 1920x1080 frame pixels.
#pragma once

#include "synth/digit_font.h"
#include "synth/scenario.h"

#include <opencv2/core.hpp>

#include <map>
#include <memory>
#include <string>

namespace velmora::synth {

// The analyser's four fixed regions at 1920x1080; the HUD is drawn so that each tag and
// each score disc fills its region.
inline const cv::Rect OBEN_TAG{164, 64, 60, 20};
inline const cv::Rect OBEN_SCORE{260, 62, 25, 22};
inline const cv::Rect UNTEN_TAG{164, 86, 61, 20};
inline const cv::Rect UNTEN_SCORE{260, 86, 25, 22};

// The panel around the four regions and the clock box to its right; both lie inside the
// HUD crop corner (420x160) and leave the regions themselves alone.
inline const cv::Rect HUD_PANEL{146, 52, 148, 64};
inline const cv::Rect CLOCK_BOX{300, 70, 80, 26};
// Bounding box of everything the HUD draws.
inline const cv::Rect HUD_BOUNDS = HUD_PANEL | CLOCK_BOX;

// Grey levels the presence test relies on: the disc well above 215, the digit and the panel
// well below 70 (BGR, all channels alike for the disc and digit).
inline const cv::Scalar PANEL_BGR{50, 30, 22};
inline const cv::Scalar DISC_BGR{246, 246, 246};
// A light bezel around each disc covers the score region's corners, so the digit alone is the
// darker class of the region: its shape decides the analyser's ink pattern and the pattern's
// polarity never flips between digits. Below 215, so it never counts as the bright disc.
inline const cv::Scalar RIM_BGR{185, 185, 185};
inline constexpr double RIM_RADIUS = 16.8;
inline const cv::Scalar DIGIT_BGR{24, 22, 20};
inline const cv::Scalar TAG_BGR{236, 236, 236};
inline const cv::Scalar CLOCK_BGR{215, 215, 215};
// Light-on-dark boxes: a box darker than the panel (grey about 17), a light digit, and a
// mid-grey bezel around a dark disc.
inline const cv::Scalar DARK_BOX_BGR{26, 16, 12};
inline const cv::Scalar LIGHT_DIGIT_BGR{242, 242, 242};
inline const cv::Scalar DARK_RIM_BGR{140, 118, 104};

struct HudContent {
    std::string tag_oben;
    std::string tag_unten;
    int score_oben = 0;
    int score_unten = 0;
    std::string clock;     // "MM:SS"
    int banner_row = -1;   // the row that scored last (0 oben, 1 unten), -1: no goal banner
    double banner_t = 0.0; // seconds since that goal was first shown
};

// Draws the bezel of a score box into `img`, whose pixel (0,0) is frame pixel `origin`. The
// bezels of the two rows overlap, so both go before the discs.
void draw_score_rim(cv::Mat& img, cv::Point origin, const cv::Rect& region);
// Draws one classic score box (disc and digit) over its bezel.
void draw_score_box(cv::Mat& img, cv::Point origin, const cv::Rect& region, int score);
// Draws a team tag (light letters, centred) into its region.
void draw_tag(cv::Mat& img, cv::Point origin, const cv::Rect& region, const std::string& tag);

// Composites the HUD over a canvas. The panel picture is cached per tags, scores and banner
// state, so a frame costs one small copy plus the clock text.
class HudPainter {
public:
    // `opacity` below 1 makes the panel, the clock box and the bezels translucent, so the picture
    // behind shows through around the discs, the digits and the letters, which stay opaque.
    explicit HudPainter(double opacity = 1.0);
    // The look's opacity and display style. Throws velmora::Error when its font cannot be read.
    explicit HudPainter(const Look& look);
    // `canvas` shows the frame rectangle starting at `origin`; alpha in (0, 1] is the opacity
    // (fades). Parts of the HUD outside the canvas are skipped.
    void draw(cv::Mat& canvas, cv::Point origin, const HudContent& hud, double alpha);

private:
    // What of a goal banner changes the cached panel picture.
    struct BannerState {
        int row = -1;       // -1: none
        bool flash = false; // Flash: the row's panel is lit
        int pulse = 0;      // Pulse: the box's step towards the team colour, 0..PULSE_STEPS
        bool operator==(const BannerState&) const = default;
    };

    BannerState banner_state(const HudContent& hud) const;
    void rebuild(const HudContent& hud, const BannerState& banner);
    const cv::Mat& score_ink(int score);
    void paint_boxes(cv::Mat& img, const HudContent& hud, const BannerState& banner, bool solid);
    // Strip banners: drawn over the panel every frame; `solid` gets where they cover it.
    void draw_strip(cv::Mat& img, cv::Mat* solid, const HudContent& hud) const;

    Look look_;
    std::unique_ptr<DigitFont> font_;    // null: the Hershey digit
    std::map<int, cv::Mat> hershey_ink_; // per score
    cv::Mat panel_;                      // HUD_BOUNDS-sized picture without the clock text
    cv::Mat mask_;                       // where the panel is opaque
    cv::Mat solid_; // translucent panels only: where discs and ink cover it (0..255)
    double opacity_ = 1.0;
    cv::Mat scratch_;
    cv::Mat blend_;
    HudContent cached_;
    BannerState cached_banner_;
    bool valid_ = false;
};

} // namespace velmora::synth
