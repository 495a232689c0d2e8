// The game's score HUD as the synthetic recordings draw it: a dark panel in the top-left
// corner with two rows, each a light three-letter team tag and a bright disc with a dark
// goal count, plus a match clock beside them. All coordinates are 1920x1080 frame pixels.
#pragma once

#include <opencv2/core.hpp>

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

struct HudContent {
    std::string tag_oben;
    std::string tag_unten;
    int score_oben = 0;
    int score_unten = 0;
    std::string clock; // "MM:SS"
};

// Draws the bezel of a score box into `img`, whose pixel (0,0) is frame pixel `origin`. The
// bezels of the two rows overlap, so both go before the discs.
void draw_score_rim(cv::Mat& img, cv::Point origin, const cv::Rect& region);
// Draws one score box (disc and digit) over its bezel.
void draw_score_box(cv::Mat& img, cv::Point origin, const cv::Rect& region, int digit);
// Draws a team tag (light letters, centred) into its region.
void draw_tag(cv::Mat& img, cv::Point origin, const cv::Rect& region, const std::string& tag);

// Composites the HUD over a canvas. The panel picture is cached per tags and scores, so a
// frame costs one small copy plus the clock text.
class HudPainter {
public:
    // `opacity` below 1 makes the panel, the clock box and the bezels translucent, so the picture
    // behind shows through around the discs, the digits and the letters, which stay opaque.
    explicit HudPainter(double opacity = 1.0);
    // `canvas` shows the frame rectangle starting at `origin`; alpha in (0, 1] is the opacity
    // (fades). Parts of the HUD outside the canvas are skipped.
    void draw(cv::Mat& canvas, cv::Point origin, const HudContent& hud, double alpha);

private:
    void rebuild(const HudContent& hud);

    cv::Mat panel_; // HUD_BOUNDS-sized picture without the clock text
    cv::Mat mask_;  // where the panel is opaque
    cv::Mat solid_; // translucent panels only: where discs and ink cover it (0..255)
    double opacity_ = 1.0;
    cv::Mat scratch_;
    cv::Mat blend_;
    HudContent cached_;
    bool valid_ = false;
};

} // namespace velmora::synth
