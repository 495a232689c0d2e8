/*
 * Paints a synthetic grey HUD crop from a HudLook. The background comes first, then the optional
 * dark panel, then both rows, because each step paints over the one before. The regions come from
 * rois_for_crop, so the drawing only lines up with a reader that uses the same crop size.
 */
#include "hud_frames.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velmora::hud::testing {

namespace {

void draw_text_in(cv::Mat& img, const std::string& text, const cv::Rect& r, int value,
                  double fill) {
    const int font = cv::FONT_HERSHEY_SIMPLEX;
    const int thickness = std::max(1, r.height / 8);
    int base = 0;
    const cv::Size unit = cv::getTextSize(text, font, 1.0, thickness, &base);
    // The tighter side decides: for an 80x40 region, fill 0.8 and unit text of 60x22, min(64/60,
    // 32/22) gives about 1.07.
    const double scale = std::min(fill * r.width / unit.width, fill * r.height / unit.height);
    const cv::Size sz = cv::getTextSize(text, font, scale, thickness, &base);
    // putText takes the left end of the baseline, so y is the region's middle plus half the text
    // height.
    const cv::Point org(r.x + (r.width - sz.width) / 2, r.y + (r.height + sz.height) / 2);
    cv::putText(img, text, org, font, scale, cv::Scalar(value), thickness, cv::LINE_AA);
}

void draw_row(cv::Mat& img, const HudRow& row, const cv::Rect& tag, const cv::Rect& score) {
    draw_text_in(img, row.tag, tag, 225, 0.8);
    if (row.score_box) {
        // The box fills its region: bright everywhere but the digit.
        cv::rectangle(img, score, cv::Scalar(240), cv::FILLED);
        draw_text_in(img, std::to_string(row.score), score, 15, 0.95);
    }
}

} // namespace

cv::Mat draw_hud_frame(const HudLook& look, int crop_w, int crop_h) {
    cv::Mat img(crop_h, crop_w, CV_8U, cv::Scalar(look.background));
    const RoisCrop rois = rois_for_crop(crop_w, crop_h);
    if (look.panel) {
        const cv::Rect panel(rois.oben_tag.x - crop_w / 40, rois.oben_score.y - crop_h / 40,
                             rois.oben_score.br().x - rois.oben_tag.x + crop_w / 20,
                             rois.unten_score.br().y - rois.oben_score.y + crop_h / 20);
        cv::rectangle(img, panel, cv::Scalar(30), cv::FILLED);
    }
    draw_row(img, look.top, rois.oben_tag, rois.oben_score);
    draw_row(img, look.bottom, rois.unten_tag, rois.unten_score);
    return img;
}

} // namespace velmora::hud::testing
