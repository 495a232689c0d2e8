#include "core/tools/growing_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string_view>

namespace velmora::tools {

namespace {

constexpr std::array<unsigned char, 4> EBML = {0x1A, 0x45, 0xDF, 0xA3}; // Matroska, WebM
constexpr unsigned char TS_SYNC = 0x47;
constexpr std::size_t TS_PACKET = 188;
// Enough of the start to tell every container; MP4 boxes beyond it are read one header at a
// time.
constexpr std::size_t HEAD_BYTES = 4096;
// A file's top-level boxes are few; a damaged one must not keep the walk going for ever.
constexpr int MAX_BOXES = 64;

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint64_t be64(const unsigned char* p) {
    return (std::uint64_t{be32(p)} << 32) | be32(p + 4);
}

bool is_transport_stream(std::span<const unsigned char> head, std::size_t packet,
                         std::size_t offset) {
    int seen = 0;
    for (std::size_t at = offset; at < head.size(); at += packet, ++seen) {
        if (head[at] != TS_SYNC) {
            return false;
        }
    }
    return seen >= 3;
}

// A box header: its type and its whole length (0 when it runs to the end of the file).
struct BoxHeader {
    std::string type;
    std::uint64_t length = 0;
    std::size_t header = 8;
};

std::optional<BoxHeader> box_header(const unsigned char* p, std::size_t available) {
    if (available < 8) {
        return std::nullopt;
    }
    BoxHeader b;
    b.type.assign(reinterpret_cast<const char*>(p + 4), 4);
    b.length = be32(p);
    if (b.length == 1) {
        if (available < 16) {
            return std::nullopt;
        }
        b.length = be64(p + 8);
        b.header = 16;
    }
    if (b.length != 0 && b.length < b.header) {
        return std::nullopt;
    }
    return b;
}

bool is_mp4_box_type(std::string_view type) {
    return type == "ftyp" || type == "moov" || type == "mdat" || type == "free" || type == "wide" ||
           type == "skip" || type == "moof" || type == "styp";
}

// Walks the top-level boxes through `read(offset, buffer, n)` (bytes read). Followable when a
// movie fragment or a movie with fragments to come (mvex) shows; index_at_end when the media
// data comes before any movie box, or the movie has no fragments.
template <typename Read> Container walk_mp4(Read read) {
    std::uint64_t offset = 0;
    for (int i = 0; i < MAX_BOXES; ++i) {
        std::array<unsigned char, 16> h{};
        const std::size_t got = read(offset, h.data(), h.size());
        const auto box = box_header(h.data(), got);
        if (!box || !is_mp4_box_type(box->type)) {
            return i == 0 ? Container::unknown : Container::index_at_end;
        }
        if (box->type == "moof") {
            return Container::followable;
        }
        if (box->type == "mdat") {
            return Container::index_at_end; // the media first: the index comes at the end
        }
        if (box->type == "moov") {
            // Fragments announce themselves inside the movie box (mvex).
            std::uint64_t inner = offset + box->header;
            const std::uint64_t end = box->length == 0 ? UINT64_MAX : offset + box->length;
            for (int j = 0; j < MAX_BOXES && inner < end; ++j) {
                std::array<unsigned char, 16> c{};
                const auto child = box_header(c.data(), read(inner, c.data(), c.size()));
                if (!child || child->length == 0) {
                    break;
                }
                if (child->type == "mvex") {
                    return Container::followable;
                }
                inner += child->length;
            }
            return Container::index_at_end;
        }
        if (box->length == 0) {
            return Container::index_at_end;
        }
        offset += box->length;
    }
    return Container::index_at_end;
}

} // namespace

Container container_of_head(std::span<const unsigned char> head) {
    if (head.size() >= EBML.size() && std::equal(EBML.begin(), EBML.end(), head.begin())) {
        return Container::followable;
    }
    if (head.size() >= 3 && head[0] == 'F' && head[1] == 'L' && head[2] == 'V') {
        return Container::followable;
    }
    if (is_transport_stream(head, TS_PACKET, 0) || is_transport_stream(head, TS_PACKET + 4, 4)) {
        return Container::followable;
    }
    return walk_mp4([&](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
        if (offset >= head.size()) {
            return 0;
        }
        const std::size_t got = std::min<std::uint64_t>(n, head.size() - offset);
        std::memcpy(out, head.data() + offset, got);
        return got;
    });
}

Container container_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Container::unknown;
    }
    std::array<unsigned char, HEAD_BYTES> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    const Container by_head = container_of_head(std::span(head.data(), got));
    if (by_head != Container::index_at_end || got < head.size()) {
        return by_head;
    }
    // Boxes beyond the first bytes (a large free box, a long movie box): their headers only.
    in.clear();
    return walk_mp4([&](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in.gcount());
    });
}

GrowthWatch::Verdict GrowthWatch::observe(double t, const FileState& state, Writer writer) {
    if (!state.exists) {
        return Verdict::gone;
    }
    if (!started_) {
        started_ = true;
        size_ = state.size;
        identity_ = state.identity;
        grown_t_ = t;
    }
    if (state.identity != identity_) {
        return Verdict::replaced;
    }
    if (state.size < size_) {
        return Verdict::truncated;
    }
    if (state.size > size_) {
        size_ = state.size;
        grown_t_ = t;
    }
    if (finish_ || writer == Writer::closed) {
        return Verdict::ended;
    }
    if (t - grown_t_ < STILL_S) {
        return Verdict::growing;
    }
    if (writer == Writer::writing) {
        return Verdict::paused;
    }
    return t - grown_t_ >= idle_s_ ? Verdict::ended : Verdict::waiting;
}

double GrowthWatch::seconds_left(double t) const {
    return std::max(0.0, idle_s_ - (t - grown_t_));
}

} // namespace velmora::tools
