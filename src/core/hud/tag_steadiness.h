// Whether the team tags still look as they did when the HUD came back. Menus with headlines,
// tables and banners in the HUD's corner pass the presence test, but their tag areas do not
// hold still; the HUD's tags do, even while the picture behind a translucent panel moves.
#pragma once

#include "core/hud/geometry.h"

#include <opencv2/core.hpp>

#include <optional>

namespace velmora::hud {

// The tags' first look: where their letters are, and how much they stand out from the rest of
// the tag area.
class TagSteadiness {
public:
    // Tags covered this long are gone: a menu took the display's place. A goal banner, a
    // flashing row or a pulse lasts a few seconds (velmora-synth draws them up to 10 s); chosen
    // from that, not from data. Checked on the banner styles of bench/hud_styles (3 to 5 s) and
    // on the menu scenarios of bench/hud_scenarios.
    static constexpr double AWAY_S = 10.0;

    TagSteadiness(const cv::Mat& grey, const RoisCrop& rois);

    // This frame's tags look different: their letters keep less than a quarter of the first
    // contrast. Faint tags prove nothing either way.
    bool differ(const cv::Mat& grey, const RoisCrop& rois) const;

    // True once the tags have looked different for AWAY_S in a row (at least three frames); a
    // frame without the HUD, or with the tags as they were, breaks the row. A goal banner or a
    // flashing row covers the tags for a few seconds and then shows them again; a menu does not.
    bool moved(const cv::Mat& grey, const RoisCrop& rois, bool hud, double t);
    // Both tags look as they did: the display is there even where its score boxes are
    // covered (a banner) or fail the presence test.
    bool shown(const cv::Mat& grey, const RoisCrop& rois) const;

    // The tags are covered right now (three frames in a row): what the frame shows of the
    // display is no evidence.
    bool covered() const;
    // The first frame of that row.
    double away_since() const { return away_since_; }

private:
    struct Letters {
        cv::Mat mask; // the letters' pixels of the tag area
        cv::Mat rest; // the others
        double contrast = 0.0;

        static std::optional<Letters> of(const cv::Mat& grey, const cv::Rect& r);
        double contrast_in(const cv::Mat& area) const;
        // The share of the first contrast the letters' pixels keep.
        double kept(const cv::Mat& grey, const cv::Rect& r) const;
    };

    std::optional<Letters> top_;
    std::optional<Letters> bottom_;
    int away_ = 0;
    double away_since_ = 0.0;
};

} // namespace velmora::hud
