// The analyser's version. Stored analyses are kept under it, so a job never takes the events
// that an analyser which now finds other ones once wrote.
#pragma once

namespace velmora::hud {

// Raised with every change that alters the events or goals found in any recording: a
// threshold, a timing, an event's name or payload. tests/core/hud/analyser_version_test.cpp
// keeps the events of a fixture per version and fails when they change under the same number.
inline constexpr int ANALYSER_VERSION = 4;

} // namespace velmora::hud
