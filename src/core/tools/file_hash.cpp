#include "core/tools/file_hash.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/tools/cancel.h"

// Header-only: the Windows cross-build has no xxhash library, and inlined it is as fast.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace velmora::tools {

namespace {

struct StateFree {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

} // namespace

std::string whole_file_hash(const std::filesystem::path& file, const std::atomic<bool>* stop) {
    const auto cannot_read = [&file] {
        return Error(model::message(model::Msg::cannot_read, {to_utf8(file)}));
    };
    std::ifstream in(file, std::ios::binary);
    const std::unique_ptr<XXH3_state_t, StateFree> state(XXH3_createState());
    if (!in || !state || XXH3_128bits_reset(state.get()) != XXH_OK) {
        throw cannot_read();
    }
    // Large reads: the hash runs at memory speed, so the reads set the pace.
    std::vector<char> buf(std::size_t{4} << 20);
    while (in) {
        if (stop != nullptr && stop->load()) {
            throw Cancelled();
        }
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        XXH3_128bits_update(state.get(), buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        throw cannot_read();
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state.get());
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return hex;
}

} // namespace velmora::tools
