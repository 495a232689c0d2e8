// TrueType digits for the score boxes: a font file from the system's font folder, rendered with
// FreeType into a coverage picture that the HUD painter fits into a score box. Fonts are named
// by their file's stem ("DejaVuSans-Bold"), so a scenario reads the same on every machine that
// has the font packages of scripts/install-deps.sh.
#pragma once

#include <opencv2/core.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::synth {

// Where fonts are looked up (recursively).
inline const std::filesystem::path FONT_ROOT = "/usr/share/fonts";

// The .ttf or .otf file under `root` whose stem is `name`; empty when there is none. Throws
// velmora::Error when several files have that stem, naming them.
std::optional<std::filesystem::path> find_font(const std::string& name,
                                               const std::filesystem::path& root = FONT_ROOT);

class DigitFont {
public:
    // Throws velmora::Error when the file is no font FreeType reads or lacks a digit.
    explicit DigitFont(const std::filesystem::path& file);
    ~DigitFont();
    DigitFont(const DigitFont&) = delete;
    DigitFont& operator=(const DigitFont&) = delete;

    // The coverage (0..255) of `text` (digits) at a large size, cut to its ink. Cached.
    const cv::Mat& ink(const std::string& text);

private:
    struct Face;
    std::unique_ptr<Face> face_;
    std::map<std::string, cv::Mat> cache_;
};

} // namespace velmora::synth
