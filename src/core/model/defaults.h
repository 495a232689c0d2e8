// The job's settings as every front end starts them: seconds around a goal, the crossfade, and
// the analysis's frame rate, enlargement and confirmation frames.
#pragma once

namespace velmora::model {

inline constexpr double DEFAULT_PRE_S = 8.0;
inline constexpr double DEFAULT_POST_S = 2.0;
inline constexpr double DEFAULT_FADE_S = 0.35;
inline constexpr int DEFAULT_ANALYSIS_FPS = 12;
inline constexpr int DEFAULT_SCALE = 3;
inline constexpr int DEFAULT_CONFIRM_FRAMES = 2;
// More goals than one job cuts are an events file gone wrong, not a session: hours of cutting.
inline constexpr int MAX_GOALS_CUT = 500;

} // namespace velmora::model
