/*
 * Scans the offsets from the front, so they must ascend; without parts it returns index 0 and t.
 */
#include "core/model/session_part.h"

namespace velmora::model {

std::pair<std::size_t, double> locate_in_session(const std::vector<SessionPart>& parts, double t) {
    std::size_t k = 0;
    while (k + 1 < parts.size() && t >= parts[k + 1].offset) {
        ++k;
    }
    return {k, parts.empty() ? t : t - parts[k].offset};
}

} // namespace velmora::model
