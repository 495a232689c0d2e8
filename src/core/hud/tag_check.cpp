#include "core/hud/tag_check.h"

namespace velmora::hud {

void TagCheck::schedule(double due, int hud_on_seq) {
    due_t = due;
    seq = hud_on_seq;
}

bool TagCheck::wants(double t_now) const {
    return due_t && seq != done_seq && t_now >= *due_t;
}

void TagCheck::maybe_run(double t_now, const cv::Mat&, TagCheckContext) {
    if (!wants(t_now)) {
        return;
    }
}

} // namespace velmora::hud
