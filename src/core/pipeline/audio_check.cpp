#include "core/pipeline/audio_check.h"

#include "core/model/audio_token.h"
#include "core/pipeline/workdir.h"

namespace velmora::pipeline {

std::string check_audio_mode(const std::string& raw, const std::vector<int>& positions) {
    std::string token = trim(raw);
    if (token.empty()) {
        token.assign(1, '1'); // assign(), not = "1": dodges a false -Wrestrict of GCC 12
    }
    using Kind = model::AudioChoice::Kind;
    const model::AudioChoice choice = model::parse_audio_token(token);
    switch (choice.kind) {
    case Kind::stream:
        // Without streams to check against, the number stays as given.
        if (!positions.empty() && !choice.stream_present(positions)) {
            return std::to_string(positions.front() + 1);
        }
        return token;
    case Kind::mix_all:
        return token;
    case Kind::mix:
        // A mix needs two real streams; otherwise the first stream is taken, not the valid one.
        return choice.mix_present(positions).size() < 2 ? "1" : token;
    case Kind::first:
        break;
    }
    return "1";
}

} // namespace velmora::pipeline
