// One file of a session recorded in several files (a recorder that splits by time or size, or
// a player who stopped and started again). Times of the session run on across its files.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velmora::model {

struct SessionPart {
    std::string path;      // UTF-8, absolute
    double offset = 0.0;   // where the file begins in the session, seconds
    double duration = 0.0; // to the end of its picture
    friend bool operator==(const SessionPart&, const SessionPart&) = default;
};

// The part a session time falls in and the time within that part. A time on a boundary
// belongs to the later part; times before the first or past the last part stay in it.
std::pair<std::size_t, double> locate_in_session(const std::vector<SessionPart>& parts, double t);

} // namespace velmora::model
