// What the goal detector knows of one score box of this session's display, learned from the
// session itself: the range of grey levels each of its pixels showed over a stretch of frames.
// The display's own pixels (digit, box, outline) hold still and keep a narrow range; where the
// picture shows through a translucent panel the range is wide. Two stretches show another
// digit where their ranges lie apart, whatever the font, polarity or panel.
#pragma once

#include <opencv2/core.hpp>

#include <deque>
#include <optional>
#include <vector>

namespace velmora::hud {

// The side of the square a score box is compared at: about the box's own pixels in a 1080p
// recording (25x22), so that no detail is invented and none is lost.
inline constexpr int LOOK_SIZE = 24;

// The score box of one frame at LOOK_SIZE x LOOK_SIZE, CV_8U; empty for an empty region.
cv::Mat box_patch(const cv::Mat& grey, const cv::Rect& r);

// Per pixel the range a stretch of frames showed (its outer values trimmed) and the display's
// contrast (ink against box).
struct BoxLook {
    cv::Mat lo; // CV_8U
    cv::Mat hi; // CV_8U
    double contrast = 0.0;
    // The digit's grey level, at the end of the range farther from the box's usual level.
    double ink_end = 0.0;
    bool light_ink = true;
    // The box's pixels moved within the stretch as far as a digit's change moves them: the
    // picture shows through the panel.
    bool shows_through = false;
    // The panel has shown the picture through it in this session: only pixels at the digit's
    // level tell another digit (a board behind the panel moves the others).
    bool translucent = false;

    bool known() const { return !lo.empty(); }
};

// The frames of a stretch, oldest first.
class LookWindow {
public:
    // Stamped on every look made from now on.
    bool translucent = false;

    void add(double t, const cv::Mat& patch);
    void clear() { frames_.clear(); }
    // Drops the frames older than `seconds` before the newest.
    void keep_last(double seconds);
    std::size_t size() const { return frames_.size(); }
    double span() const { return frames_.empty() ? 0.0 : frames_.back().t - frames_.front().t; }

    // The look of frames [first, last); needs at least one.
    BoxLook look(std::size_t first, std::size_t last) const;
    BoxLook look() const { return look(0, frames_.size()); }
    // Pixels at which the box changed within the stretch: its two halves apart, or a range
    // that spans a change of the display.
    int unsteadiness() const;

    // For a stretch in which the box changed: the look of its steady beginning (at least
    // `min_span` long and `min_frames` frames, up to `steady` unsteady pixels) and the time of
    // the first of two frames in a row that lie `trigger` pixels or more outside it.
    struct Before {
        BoxLook look;
        double change_t = 0.0;
    };
    std::optional<Before> before_change(double min_span, std::size_t min_frames, int trigger,
                                        int steady) const;

private:
    struct Frame {
        double t;
        cv::Mat patch;
    };
    std::deque<Frame> frames_;
};

// Pixels at which two looks cannot show the same picture: their ranges lie apart by more than
// a share of the display's contrast, and one of them shows the digit's own level there.
int looks_apart(const BoxLook& a, const BoxLook& b);
// Pixels whose range spans most of the display's contrast: the box changed within the stretch
// (a digit flickering, a banner passing), where the picture behind a panel of 55 % opacity or
// more cannot reach so far.
int unsteady_pixels(const BoxLook& look);
// Pixels of one frame outside a look's ranges by the same measure.
int frame_apart(const BoxLook& look, const cv::Mat& patch);

} // namespace velmora::hud
