// Draws the frames of a synthetic session: a panning pitch with players and a ball, menus,
// half-time and full-time cards, replay banners, and the HUD in the top-left corner. Static
// pictures are made once; a frame is a copy plus a few small drawings. Frames depend only on
// their state and the seed, so any frame can be drawn on its own.
#pragma once

#include "synth/hud_painter.h"
#include "synth/timeline.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace velmora::synth {

inline const cv::Rect FULL_FRAME{0, 0, 1920, 1080};

class Renderer {
public:
    // `canvas` is the part of the 1920x1080 frame to draw (all of it, or the HUD corner).
    explicit Renderer(std::uint64_t seed, cv::Rect canvas = FULL_FRAME, const Look& look = {});

    const cv::Rect& canvas() const { return canvas_; }

    // The picture of one frame without noise: BGR, canvas-sized.
    void render(const FrameState& state, cv::Mat& out_bgr);

    // Adds the frame's seeded noise (a few grey levels, like a real recording's grain) to a
    // one-channel plane of the canvas's size: the luma of the frame or its grey picture.
    // Only the HUD and a small margin around it get noise: that is where it matters (the
    // analyser learns the noise of the score boxes), and noise all over the frame would only
    // bloat the videos and slow down every encode.
    // With the look's film grain, the whole plane also gets fresh grain every frame.
    void add_noise(cv::Mat& plane, long long frame) const;
    // The part of the frame that add_noise touches (frame pixels).
    static cv::Rect noise_area();

private:
    struct Player {
        cv::Point2d home;
        cv::Point2d amp;
        cv::Point2d freq;
        cv::Point2d phase;
    };

    void build_pitch();
    void build_menu();
    void draw_pitch_scene(const FrameState& st, cv::Mat& out);
    void draw_overlays(const FrameState& st, cv::Mat& out);
    void build_stands();
    void draw_stands(const FrameState& st, int cam, cv::Mat& out);
    void draw_corner_menu(const FrameState& st, cv::Mat& out);

    std::uint64_t seed_;
    cv::Rect canvas_;
    cv::Mat pitch_;       // the whole pitch, wider than a frame; the camera pans across it
    cv::Mat menu_;        // the menu screen without its moving highlight
    cv::Rect noise_rect_; // noise_area() within the canvas, frame pixels
    cv::Mat noise_;       // uniform 0..2*NOISE_AMPLITUDE, a margin larger than noise_rect_
    Look look_;
    cv::Mat crowd_[2]; // busy background: two poses of the crowd, wider than the pitch
    cv::Mat boards_;   // busy background: the advertising strip, repeated for scrolling
    cv::Mat grain_;    // film grain, signed 16 bit, a margin larger than the canvas
    std::vector<Player> players_;
    double phase_[8] = {};
    HudPainter hud_;
};

} // namespace velmora::synth
