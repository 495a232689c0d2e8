/*
 * Finds a font file by its stem and turns short texts into coverage pictures with FreeType. The
 * constructor opens the face, sets the one rendering size and checks the digits, and ink() relies
 * on all three. ink() places the glyphs on a canvas, cuts it to the inked part and keeps the
 * result by text. It changes the cache and the face's glyph slot, so two threads must not call it
 * on one object at once.
 */
#include "synth/digit_font.h"

#include "core/model/error.h"
#include "core/model/utf8_path.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace velmora::synth {

namespace fs = std::filesystem;

namespace {

// Rendered this large and scaled down by the painter, so every box size gets smooth edges.
constexpr int RENDER_PX = 160;

} // namespace

// Walks the whole tree instead of stopping at the first match, so that duplicates show. An error
// such as a missing root ends the walk, and what was found until then counts.
std::optional<fs::path> find_font(const std::string& name, const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        // The extension must be lower case. A .ttf and an .otf with the same stem count as two
        // matches.
        if ((ext == ".ttf" || ext == ".otf") && to_utf8(p.stem()) == name) {
            found.push_back(p);
        }
    }
    if (found.size() > 1) {
        // Sorted so that the message does not depend on the order of the directory listing.
        std::sort(found.begin(), found.end());
        std::string list;
        for (const auto& p : found) {
            list += (list.empty() ? "" : ", ") + to_utf8(p);
        }
        throw Error("font \"" + name + "\" is ambiguous: " + list);
    }
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front();
}

// Owns both FreeType handles. The face goes first, because closing the library also destroys its
// faces.
struct DigitFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

// If a check throws, ~DigitFont does not run, but the finished member face_ still frees what was
// opened.
DigitFont::DigitFont(const fs::path& file) : face_(std::make_unique<Face>()) {
    const std::string where = to_utf8(file);
    if (FT_Init_FreeType(&face_->library) != 0) {
        throw Error("FreeType did not start");
    }
    if (FT_New_Face(face_->library, where.c_str(), 0, &face_->face) != 0) {
        throw Error("not a font FreeType can read: " + where);
    }
    if (FT_Set_Pixel_Sizes(face_->face, 0, RENDER_PX) != 0) {
        throw Error("font has no scalable size: " + where);
    }
    for (char c = '0'; c <= '9'; ++c) {
        // Index 0 is the missing-glyph picture, which would otherwise be drawn in place of the
        // digit.
        if (FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(c)) == 0) {
            throw Error(std::string("font has no digit ") + c + ": " + where);
        }
    }
}

// Defined here because unique_ptr needs the complete Face to delete it.
DigitFont::~DigitFont() = default;

// The reference stays valid as long as this object, since map entries do not move when others are
// added. A text without ink gives an empty picture.
const cv::Mat& DigitFont::ink(const std::string& text) {
    const auto cached = cache_.find(text);
    if (cached != cache_.end()) {
        return cached->second;
    }
    FT_Face face = face_->face;
    const int pad = RENDER_PX;
    // One cell per character and a spare one at each side: "10" gets 640x480, with the pen
    // starting at x 160 and the baseline at row 320.
    cv::Mat canvas(3 * RENDER_PX, RENDER_PX * static_cast<int>(text.size() + 2), CV_8UC1,
                   cv::Scalar(0));
    const int baseline = 2 * RENDER_PX;
    long pen = pad * 64; // 26.6 fixed point
    FT_UInt previous = 0;
    for (const char c : text) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0) {
                pen += kern.x;
            }
        }
        // Unhinted: the outline as designed, whatever size the box later asks for.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
            throw Error(std::string("font cannot draw ") + c);
        }
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int x0 = static_cast<int>(pen / 64) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline, while rows count downwards.
        const int y0 = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const int y = y0 + static_cast<int>(row);
            if (y < 0 || y >= canvas.rows) {
                continue;
            }
            const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
            uchar* dst = canvas.ptr<uchar>(y);
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = x0 + static_cast<int>(col);
                if (x >= 0 && x < canvas.cols) {
                    // Where neighbouring glyphs overlap, the stronger coverage stays, so a soft
                    // edge cannot erase a stroke.
                    dst[x] = std::max(dst[x], src[col]);
                }
            }
        }
        pen += g->advance.x;
        previous = index;
    }
    cv::Mat points;
    cv::findNonZero(canvas, points);
    // Cloned so that the cache does not keep the whole canvas alive.
    cv::Mat cut = points.empty() ? cv::Mat() : canvas(cv::boundingRect(points)).clone();
    return cache_.emplace(text, std::move(cut)).first->second;
}

} // namespace velmora::synth
