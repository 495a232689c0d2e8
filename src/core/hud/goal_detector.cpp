#include "core/hud/goal_detector.h"

namespace velmora::hud {

void GoalDetector::step(double, const DetectorFrame&, DetectorContext) {}

void GoalDetector::gap_reset() {}

void GoalDetector::full_reset() {}

void GoalDetector::snapshot_before_off(std::string_view) {}

bool GoalDetector::zero_known() const {
    return false;
}

void GoalDetector::capture_zero(const cv::Mat&, const RoisCrop&) {}

bool GoalDetector::score_reset_to_zero(const cv::Mat&, const RoisCrop&) const {
    return false;
}

} // namespace velmora::hud
