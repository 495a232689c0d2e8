// The audio token, as typed on velmora-cli's command line or stored by the window: read once,
// then checked against a recording's streams and turned into a cut's mapping. The first byte
// is how many audio streams the recording has (0 to 7), the rest the token.
#include "core/export/audio_mode.h"
#include "core/model/audio_token.h"
#include "core/pipeline/audio_check.h"
#include "fuzz_check.h"

#include <algorithm>

using namespace velmora;
using velmora::fuzz::check;
using Kind = model::AudioChoice::Kind;

namespace {

bool is_position(int pos, const std::vector<int>& positions) {
    return std::find(positions.begin(), positions.end(), pos) != positions.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<int> positions(data[0] % 8);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = static_cast<int>(i);
    }
    const std::string token = fuzz::text_of(data + 1, size - 1);

    const model::AudioChoice c = model::parse_audio_token(token);
    check(c.kind != Kind::stream || !c.stream || *c.stream >= 0, "a stream is a position");
    check(c.kind == Kind::stream || !c.stream, "only a number names one stream");
    check(c.kind == Kind::mix || c.mix.empty(), "only a mix lists streams");
    check(std::all_of(c.mix.begin(), c.mix.end(), [](int p) { return p >= 0; }),
          "mixed streams are positions");
    if (c.kind == Kind::mix) {
        // The window writes a mix from its numbers; the token it writes reads back the same.
        std::vector<std::string> numbers;
        for (int pos : c.mix) {
            numbers.push_back(std::to_string(pos + 1));
        }
        check(model::parse_audio_token(model::audio_mix_token(numbers)) == c,
              "a mix comes back through its token");
    }
    const auto present = c.mix_present(positions);
    for (std::size_t i = 0; i < present.size(); ++i) {
        check(is_position(present[i], positions), "a present stream is the recording's");
        check(std::count(present.begin(), present.end(), present[i]) == 1, "each stream once");
    }

    const auto sel = exporter::select_audio(token, positions);
    if (positions.empty()) {
        check(sel.mix.empty() && !sel.stream, "no audio, no mapping");
    } else {
        check(sel.mix.empty() != !sel.stream, "a mix or one stream");
        check(sel.mix.empty() || sel.mix.size() >= 2, "a mix has two streams or more");
        check(!sel.stream || is_position(*sel.stream, positions), "the stream is the recording's");
        for (int pos : sel.mix) {
            check(is_position(pos, positions), "mixed streams are the recording's");
        }
    }

    // The job checks the token once, and the checked token passes its own check unchanged.
    const std::string checked = pipeline::check_audio_mode(token, positions);
    check(pipeline::check_audio_mode(checked, positions) == checked, "the check is settled");
    return 0;
}
