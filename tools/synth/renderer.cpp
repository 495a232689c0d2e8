/*
 * Renders one frame of the synthetic session at a time into a canvas, which is a window of the
 * 1920x1080 frame. The constructor paints the costly pictures once from the seed (pitch panorama,
 * menu, noise and, if the look asks for them, stands and grain), and render() then only copies
 * windows of them and draws the moving parts on top. Its layers go in a fixed order: pitch or
 * menu, scene overlays, corner menu, HUD. Scene code works in frame or pitch coordinates and
 * subtracts the canvas origin when drawing, so a small canvas shows the same pixels as that part
 * of the full frame. add_noise() is a separate step on a grey plane of the canvas size. Motion and
 * noise come from the seed, the state and the frame number, not from random draws made while
 * rendering.
 */
#include "synth/renderer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace velmora::synth {

namespace {

constexpr int PITCH_W = 3600;           // panorama width; the camera shows 1920 of it
// 3600 - 1920 = 1680; a larger offset would read past the panorama's right edge.
constexpr int CAM_MAX = PITCH_W - 1920; // largest camera offset
constexpr double CENTRE_X = PITCH_W / 2.0;
constexpr double CENTRE_Y = 620.0;
constexpr int STRIPE_W = 150;
// The noise moves a grey value by at most this much, up or down.
constexpr int NOISE_AMPLITUDE = 1;
// The noise picture is this much larger than the area it covers in both directions, which leaves
// 64 x 64 different offsets to choose from per frame.
constexpr int NOISE_MARGIN = 64;

// Grass mid-grey (about 85-100 in grey) with low contrast, so that a hidden HUD's score regions
// are flat and never look like a drawn score box. Everything bright or dark (lines, ball,
// players, banners) stays below y = 180, away from the HUD corner.
const cv::Vec3d GRASS_A{52, 128, 60};
const cv::Vec3d GRASS_B{44, 114, 51};
const cv::Scalar LINE_BGR{200, 212, 200};
const cv::Scalar SHIRT_A{40, 45, 190};
const cv::Scalar SHIRT_B{190, 115, 35};
const cv::Scalar SHORTS{235, 235, 235};
const cv::Scalar SKIN{120, 160, 205};
const cv::Scalar SHADOW{30, 80, 35};
const cv::Scalar BALL{240, 240, 240};
const cv::Scalar CARD_BGR{45, 28, 20};
const cv::Scalar TEXT_BGR{240, 240, 240};
const cv::Scalar HIGHLIGHT_BGR{0, 190, 255};

// Busy background: the stands behind the HUD corner. The crowd pans slower than the pitch and
// the boards scroll on their own, so the picture behind a translucent HUD never stands still.
constexpr int CROWD_H = 64;
// Equal to CROWD_H, so the boards start right where the crowd ends.
constexpr int BOARDS_Y = 64;
constexpr int BOARDS_H = 36;
constexpr int BOARD_W = 320;
constexpr int BOARD_COUNT = 9;
// 9 boards of 320 pixels: the strip repeats after 2880 pixels.
constexpr int BOARDS_PERIOD = BOARD_W * BOARD_COUNT;
constexpr double CROWD_PARALLAX = 0.85;
constexpr double BOARDS_SPEED = 70.0; // pixels per second
constexpr int GRAIN_MARGIN = 64;
constexpr double CORNER_LAYOUT_S = 6.0; // a corner menu changes its layout this often

constexpr double PLAYER_MIN_Y = 250.0;
constexpr double PLAYER_MAX_Y = 1010.0;

// 4-4-2 of the team playing from the left, in pitch pixels; the other team is mirrored.
const cv::Point2d FORMATION[11] = {{260, 620},  {620, 330},  {600, 520},  {600, 720},
                                   {620, 910},  {1050, 340}, {1000, 540}, {1000, 700},
                                   {1050, 900}, {1450, 520}, {1450, 720}};

// Drops fractions of a second: 754.9 gives "12:34". Minutes stop at 999, which bounds the text's
// length.
std::string clock_text(double game_s) {
    const int s = static_cast<int>(game_s);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", std::min(s / 60, 999), s % 60);
    return buf;
}

// The SplitMix64 step: a pure function that turns neighbouring inputs into unrelated outputs.
// XORing the seed with a different constant per use therefore gives each use its own stream.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// putText takes the left end of the baseline, so half the measured size is taken off x and added
// to y. The part below the baseline is not counted, which centres capitals and digits on `centre`.
void text_centred(cv::Mat& img, const std::string& text, cv::Point2d centre, double scale,
                  int thickness, const cv::Scalar& colour) {
    int baseline = 0;
    const cv::Size size =
        cv::getTextSize(text, cv::FONT_HERSHEY_DUPLEX, scale, thickness, &baseline);
    const cv::Point org(static_cast<int>(centre.x - size.width / 2.0),
                        static_cast<int>(centre.y + size.height / 2.0));
    cv::putText(img, text, org, cv::FONT_HERSHEY_DUPLEX, scale, colour, thickness, cv::LINE_AA);
}

} // namespace

// The canvas is clipped to the frame here, and later code relies on it: the windows cut from the
// menu and the pitch assume that no part of the canvas lies outside 1920x1080.
Renderer::Renderer(std::uint64_t seed, cv::Rect canvas, const Look& look)
    : seed_(seed), canvas_(canvas & FULL_FRAME), look_(look), hud_(look) {
    // A rectangle that is empty or wholly outside the frame means the full frame.
    if (canvas_.empty()) {
        canvas_ = FULL_FRAME;
    }
    // One generator feeds the ball's phases and then the players in order, so a draw added or
    // moved here changes the motion of everything drawn after it.
    std::mt19937_64 rng(mix(seed));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double& p : phase_) {
        p = u(rng) * 6.283185307179586;
    }
    for (int team = 0; team < 2; ++team) {
        for (const cv::Point2d& f : FORMATION) {
            Player p;
            // The second team is reflected about the halfway line: x = 260 becomes 3340. The first
            // team must be stored first, since drawing picks the shirt by index below 11.
            p.home = team == 0 ? f : cv::Point2d(PITCH_W - f.x, f.y);
            // Roaming reaches 30 to 80 pixels sideways and 20 to 60 up or down. Braced lists
            // evaluate left to right, so the order of these draws is fixed.
            p.amp = {30 + 50 * u(rng), 20 + 40 * u(rng)};
            p.freq = {0.2 + 0.5 * u(rng), 0.2 + 0.5 * u(rng)};
            p.phase = {u(rng) * 6.283185307179586, u(rng) * 6.283185307179586};
            players_.push_back(p);
        }
    }
    build_pitch();
    build_menu();
    // Kept in frame coordinates. It is empty when the canvas misses the HUD's surroundings, and
    // add_noise() then leaves this noise out.
    noise_rect_ = noise_area() & canvas_;
    noise_.create(noise_rect_.height + NOISE_MARGIN, noise_rect_.width + NOISE_MARGIN, CV_8UC1);
    cv::RNG noise_rng(mix(seed ^ 0x5EEDull));
    // The upper bound is exclusive, so the values are 0, 1 and 2; add_noise() shifts them to
    // -1..1.
    noise_rng.fill(noise_, cv::RNG::UNIFORM, 0, 2 * NOISE_AMPLITUDE + 1);
    // The look's extras draw from generators of their own, so that the default look keeps
    // every picture of older scenarios.
    if (look_.background == Background::Busy) {
        build_stands();
    }
    if (look_.grain > 0.0) {
        // Grain covers the whole canvas, unlike the noise around the HUD. It is signed because its
        // values spread around zero, with look_.grain as the standard deviation.
        grain_.create(canvas_.height + GRAIN_MARGIN, canvas_.width + GRAIN_MARGIN, CV_16SC1);
        cv::RNG grain_rng(mix(seed ^ 0x6A41Aull));
        grain_rng.fill(grain_, cv::RNG::NORMAL, 0.0, look_.grain);
    }
}

// Paints the crowd twice, in two poses that draw_stands() alternates, and one long strip of
// advertising boards. It has its own generator, so its many draws do not disturb the players'
// motion.
void Renderer::build_stands() {
    cv::RNG rng(mix(seed_ ^ 0xC20Dull));
    static const cv::Scalar shirts[] = {{235, 235, 235}, {30, 30, 30},   {40, 40, 200},
                                        {200, 110, 30},  {40, 200, 230}, {60, 160, 60},
                                        {20, 20, 120},   {180, 180, 180}};
    static const cv::Scalar skins[] = {{120, 160, 205}, {90, 120, 170}, {60, 80, 110}};
    for (cv::Mat& c : crowd_) {
        // The widest read is 0.85 * 1680 + 1920 = 3348 columns, which this width covers. A larger
        // parallax factor or camera range has to be checked against it.
        c.create(CROWD_H, PITCH_W + 64, CV_8UC3);
        c.setTo(cv::Scalar(34, 26, 28));
    }
    for (int row = 0; row < 4; ++row) {
        for (int x = 4; x < crowd_[0].cols; x += 13) {
            // Rows start at y = 10, 26, 42 and 58. Each later row is painted over the one above
            // it, so the lower spectators appear in front.
            const cv::Point at(x + rng.uniform(-3, 4), 10 + 16 * row + rng.uniform(-2, 3));
            const cv::Scalar shirt = shirts[rng.uniform(0, 8)];
            const cv::Scalar skin = skins[rng.uniform(0, 3)];
            const bool cheers = rng.uniform(0, 10) < 3;
            // All random choices are made before the pose loop, so both pictures show the same
            // person; the second is shifted up by 1 to 3 pixels and a little sideways.
            const cv::Point bob(rng.uniform(-2, 3), -rng.uniform(1, 4));
            for (int pose = 0; pose < 2; ++pose) {
                const cv::Point p = pose == 0 ? at : at + bob;
                cv::ellipse(crowd_[pose], p + cv::Point(0, 9), cv::Size(7, 5), 0, 0, 360, shirt,
                            cv::FILLED);
                cv::circle(crowd_[pose], p, 4, skin, cv::FILLED);
                // Arms go up only in the second pose, so alternating the pictures makes about
                // three in ten spectators wave.
                if (cheers && pose == 1) {
                    cv::line(crowd_[pose], p + cv::Point(-5, 4), p + cv::Point(-7, -8), skin, 2);
                    cv::line(crowd_[pose], p + cv::Point(5, 4), p + cv::Point(7, -8), skin, 2);
                }
            }
        }
    }
    static const cv::Scalar fills[] = {{0, 215, 255}, {40, 40, 210}, {240, 240, 240},
                                       {150, 70, 20}, {22, 22, 22},  {50, 160, 50}};
    static const char* words[] = {"VELMORA", "GOAL 24", "ORDO",    "SPORT 7", "KSV 1906",
                                  "MEGA 90", "ARENA",   "DRINK 5", "TV 3"};
    // One period plus a frame's width, 4800 pixels: even the last start offset, 2879, leaves a
    // full 1920 to copy without wrapping.
    boards_.create(BOARDS_H, BOARDS_PERIOD + 1920, CV_8UC3);
    for (int i = 0; i * BOARD_W < boards_.cols; ++i) {
        // Board 9 repeats board 0, so the strip's tail matches its start and the jump from offset
        // 2879 to 0 does not show.
        const int k = i % BOARD_COUNT;
        const cv::Scalar fill = fills[k % 6];
        // The channel sum picks the lettering: {0, 215, 255} adds up to 470 and gets dark text,
        // {40, 40, 210} to 290 and gets light text.
        const bool light = fill[0] + fill[1] + fill[2] > 360;
        const cv::Rect r = cv::Rect(i * BOARD_W, 0, BOARD_W, BOARDS_H) &
                           cv::Rect(0, 0, boards_.cols, boards_.rows);
        boards_(r).setTo(fill);
        // `cell` shares the strip's pixels, so the text lands in boards_ but is clipped to its own
        // board.
        cv::Mat cell = boards_(r);
        text_centred(cell, words[k], {BOARD_W / 2.0, BOARDS_H / 2.0}, 0.9, 2,
                     light ? cv::Scalar(20, 20, 20) : cv::Scalar(245, 245, 245));
        cv::line(boards_, cv::Point(r.x, 0), cv::Point(r.x, BOARDS_H - 1), cv::Scalar(10, 10, 10),
                 2);
    }
}

// Covers the top 100 rows of the pitch already copied into `out`. It must therefore run after that
// copy, and before players and ball are drawn.
void Renderer::draw_stands(const FrameState& st, int cam, cv::Mat& out) {
    // `offset` is the strip column shown at frame x = 0. Adding band.x makes a canvas that starts
    // further right read the matching columns, and bands outside the canvas are skipped.
    const auto paste = [&](const cv::Mat& strip, int offset, int y0) {
        const cv::Rect band = cv::Rect(0, y0, 1920, strip.rows) & canvas_;
        if (!band.empty()) {
            strip(cv::Rect(offset + band.x, band.y - y0, band.width, band.height))
                .copyTo(out(band - canvas_.tl()));
        }
    };
    // Changes pose every 0.4 seconds. Crowd and boards run on st.t, also in replays, where the
    // players use a slowed clock.
    const int pose = static_cast<int>(st.t * 2.5) % 2;
    paste(crowd_[pose], static_cast<int>(cam * CROWD_PARALLAX), 0);
    // The scroll grows without limit, so it is reduced to one period: at t = 60 with the camera at
    // 0, 4200 becomes 1320.
    const long long scroll = cam + std::llround(BOARDS_SPEED * st.t);
    paste(boards_, static_cast<int>(scroll % BOARDS_PERIOD), BOARDS_Y);
    // A touchline below the boards and the pitch's markings running into it, with the camera.
    const cv::Point o = canvas_.tl();
    cv::line(out, cv::Point(0, 134) - o, cv::Point(1919, 134) - o, LINE_BGR, 4);
    for (int k = 0; k < 5; ++k) {
        // Subtracting the camera offset ties these slanted lines to the pitch; those outside the
        // canvas are clipped by cv::line.
        const int x = 700 + 800 * k - cam;
        cv::line(out, cv::Point(x, 100) - o, cv::Point(x - 150, 190) - o, LINE_BGR, 3);
    }
}

// Painted once in panorama coordinates; draw_pitch_scene() only copies a window of it. Shading
// runs from 0.92 at the top to about 1.04 at the bottom, and stripes change every 150 pixels.
void Renderer::build_pitch() {
    pitch_.create(1080, PITCH_W, CV_8UC3);
    for (int y = 0; y < pitch_.rows; ++y) {
        const double shade = 0.92 + 0.12 * y / 1080.0; // a touch of depth
        auto* row = pitch_.ptr<cv::Vec3b>(y);
        for (int x = 0; x < pitch_.cols; ++x) {
            const cv::Vec3d& c = (x / STRIPE_W) % 2 == 0 ? GRASS_A : GRASS_B;
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(c[0] * shade),
                               cv::saturate_cast<uchar>(c[1] * shade),
                               cv::saturate_cast<uchar>(c[2] * shade));
        }
    }
    const int t = 4;
    // The uppermost marking stays below the 160-pixel HUD corner, so the pitch behind a hidden HUD
    // has no lines.
    const int top = 190;
    const int bottom = 1050;
    const int left = 120;
    const int right = PITCH_W - 120;
    const int cy = static_cast<int>(CENTRE_Y);
    cv::rectangle(pitch_, cv::Point(left, top), cv::Point(right, bottom), LINE_BGR, t);
    cv::line(pitch_, cv::Point(PITCH_W / 2, top), cv::Point(PITCH_W / 2, bottom), LINE_BGR, t);
    cv::circle(pitch_, cv::Point(PITCH_W / 2, cy), 170, LINE_BGR, t, cv::LINE_AA);
    cv::circle(pitch_, cv::Point(PITCH_W / 2, cy), 8, LINE_BGR, cv::FILLED, cv::LINE_AA);
    // `dir` points into the field, so one body draws both ends: the right penalty area runs from
    // 3480 to 3060, while the goal, drawn with the opposite sign, lies outside the line.
    for (const int dir : {1, -1}) {
        const int gx = dir == 1 ? left : right;
        cv::rectangle(pitch_, cv::Point(gx, cy - 330), cv::Point(gx + dir * 420, cy + 330),
                      LINE_BGR, t);
        cv::rectangle(pitch_, cv::Point(gx, cy - 150), cv::Point(gx + dir * 140, cy + 150),
                      LINE_BGR, t);
        cv::circle(pitch_, cv::Point(gx + dir * 280, cy), 7, LINE_BGR, cv::FILLED, cv::LINE_AA);
        cv::rectangle(pitch_, cv::Point(gx, cy - 60), cv::Point(gx - dir * 40, cy + 60),
                      cv::Scalar(235, 235, 235), t);
    }
}

void Renderer::build_menu() {
    menu_.create(1080, 1920, CV_8UC3);
    for (int y = 0; y < menu_.rows; ++y) {
        const double f = y / 1079.0;
        menu_.row(y).setTo(cv::Scalar(72 - 30 * f, 36 - 15 * f, 18 - 8 * f));
    }
    // Titles and tiles start right of and below the HUD corner (420x160).
    text_centred(menu_, "MAIN MENU", {1150, 190}, 1.8, 3, TEXT_BGR);
    const char* labels[6] = {"KICK OFF", "TEAMS", "TACTICS", "SETTINGS", "REPLAYS", "EXIT"};
    for (int i = 0; i < 6; ++i) {
        // Three tiles per row: tile 4 starts at (980, 600). The highlight in draw_overlays()
        // repeats this arithmetic, so a change of layout has to be made in both places.
        const cv::Rect tile(560 + (i % 3) * 420, 300 + (i / 3) * 300, 380, 260);
        cv::rectangle(menu_, tile, cv::Scalar(120, 66, 34), cv::FILLED);
        text_centred(menu_, labels[i], {tile.x + tile.width / 2.0, tile.y + tile.height / 2.0}, 1.2,
                     2, TEXT_BGR);
    }
}

// Places the ball first, derives the camera from it, copies that window of the pitch, and draws
// the players and the ball over it. `pull` and `wander` let the scenes share one motion formula.
void Renderer::draw_pitch_scene(const FrameState& st, cv::Mat& out) {
    // Motion follows the seeded phases; replays run slowed down on a shifted clock.
    double t = st.t;
    if (st.scene == Scene::Replay || st.scene == Scene::Celebration) {
        t = 0.4 * st.t + 500.0;
    }
    const double* p = phase_;
    // Stays within x 550 to 3050 and y 300 to 940, inside the touchlines. Being a function of time
    // alone, it lets frames be rendered in any order.
    cv::Point2d ball(CENTRE_X + 1250 * std::sin(0.09 * t + p[0]) * std::cos(0.041 * t + p[1]),
                     CENTRE_Y + 320 * std::sin(0.23 * t + p[2]));
    double pull = 0.45;  // how far the teams shift towards the ball
    double wander = 1.0; // how much each player roams
    switch (st.scene) {
    case Scene::KickoffScene:
        ball = {CENTRE_X, CENTRE_Y};
        pull = 0.0;
        wander = 0.08;
        break;
    case Scene::HalfTimeCard:
    case Scene::FullTimeCard:
        ball = {CENTRE_X, CENTRE_Y};
        pull = 0.0;
        wander = 0.3;
        // The ball is fixed on the centre spot here, so the slower clock affects only the players'
        // roaming.
        t = 0.3 * st.t;
        break;
    case Scene::FreeKick:
        // Depends on the match and the half but not on time, so the ball rests during the scene
        // and lies elsewhere in another half.
        ball = {CENTRE_X + 700 * std::sin(p[3] + st.match * 1.7 + st.half), CENTRE_Y - 120};
        pull = 0.7;
        wander = 0.15;
        break;
    default:
        break;
    }
    // Centres the ball until the panorama ends: x = 1800 gives 840, x = 550 would give -410 and is
    // held at 0. The clamp also keeps the window below within pitch_.
    const int cam = std::clamp(static_cast<int>(std::lround(ball.x - 960.0)), 0, CAM_MAX);
    pitch_(cv::Rect(cam + canvas_.x, canvas_.y, canvas_.width, canvas_.height)).copyTo(out);
    if (look_.background == Background::Busy) {
        draw_stands(st, cam, out);
    }

    // Frame pixel -> canvas pixel.
    const cv::Point2d shift(cam + canvas_.x, canvas_.y);
    const cv::Rect bounds(0, 0, canvas_.width, canvas_.height);
    // The part of a square of half-width r around c that falls on the canvas; empty means there is
    // nothing to draw.
    const auto visible = [&](cv::Point2d c, double r) {
        return cv::Rect(static_cast<int>(c.x - r), static_cast<int>(c.y - r),
                        static_cast<int>(2 * r + 1), static_cast<int>(2 * r + 1)) &
               bounds;
    };
    for (std::size_t i = 0; i < players_.size(); ++i) {
        const Player& pl = players_[i];
        // In open play both teams shift as blocks: a ball 1000 pixels right of the centre moves
        // everyone 450 pixels right and keeps the formation.
        cv::Point2d pos = pl.home + pull * (ball - cv::Point2d(CENTRE_X, CENTRE_Y));
        if (st.scene == Scene::FreeKick) {
            // At a free kick each player instead covers 70% of their own way to the ball, so the
            // players gather around it.
            pos = pl.home + pull * (ball - pl.home);
        }
        pos.x += wander * pl.amp.x * std::sin(pl.freq.x * t + pl.phase.x);
        pos.y += wander * pl.amp.y * std::sin(pl.freq.y * t + pl.phase.y);
        // Clamped after roaming and pull are applied. The head reaches 27 pixels above this point,
        // so y = 250 keeps players well below the HUD corner.
        pos.y = std::clamp(pos.y, PLAYER_MIN_Y, PLAYER_MAX_Y);
        const cv::Point2d c = pos - shift;
        // The 40 pixels have to cover the whole figure, including the shadow, which reaches 34
        // pixels down; a smaller value would make players vanish while still partly in view.
        if (visible(c, 40).empty()) {
            continue;
        }
        const cv::Point ci(static_cast<int>(c.x), static_cast<int>(c.y));
        cv::ellipse(out, ci + cv::Point(8, 28), cv::Size(16, 6), 0, 0, 360, SHADOW, cv::FILLED);
        cv::rectangle(out, cv::Rect(ci.x - 9, ci.y + 8, 18, 12), SHORTS, cv::FILLED);
        cv::ellipse(out, ci, cv::Size(10, 15), 0, 0, 360, i < 11 ? SHIRT_A : SHIRT_B, cv::FILLED);
        cv::circle(out, ci + cv::Point(0, -20), 7, SKIN, cv::FILLED);
    }
    const cv::Point2d bc = ball - shift;
    if (!visible(bc, 20).empty()) {
        const cv::Point bi(static_cast<int>(bc.x), static_cast<int>(bc.y));
        cv::ellipse(out, bi + cv::Point(5, 8), cv::Size(8, 3), 0, 0, 360, SHADOW, cv::FILLED);
        cv::circle(out, bi, 8, BALL, cv::FILLED, cv::LINE_AA);
    }
}

// Draws the cards, badges and highlights that belong to the scene; scenes without a case get none.
// It goes by st.scene alone, so it also applies over the menu picture of a corner menu.
void Renderer::draw_overlays(const FrameState& st, cv::Mat& out) {
    const cv::Point origin = canvas_.tl();
    // Fills the part of a frame rectangle that lies on the canvas and reports whether there was
    // any, so that callers can skip the text of a panel out of view.
    const auto panel = [&](cv::Rect r, const cv::Scalar& colour) {
        const cv::Rect local = (r - origin) & cv::Rect(0, 0, out.cols, out.rows);
        if (!local.empty()) {
            out(local).setTo(colour);
        }
        return !local.empty();
    };
    const auto text = [&](const std::string& s, cv::Point2d c, double scale, int thick) {
        text_centred(out, s, c - cv::Point2d(origin), scale, thick, TEXT_BGR);
    };
    const std::string teams = st.tag_oben + "  " + std::to_string(st.score_oben) + " - " +
                              std::to_string(st.score_unten) + "  " + st.tag_unten;
    switch (st.scene) {
    case Scene::Menu: {
        // The highlight moves on every 1.5 seconds: t = 7 gives tile 4, framed from (974, 594), 6
        // pixels outside the tile on each side.
        const int tile = static_cast<int>(st.t / 1.5) % 6;
        const cv::Rect r(560 + (tile % 3) * 420 - 6, 300 + (tile / 3) * 300 - 6, 392, 272);
        cv::rectangle(out, r - origin, HIGHLIGHT_BGR, 6);
        text("NEXT: " + st.tag_oben + " vs " + st.tag_unten, {1150, 980}, 1.0, 2);
        break;
    }
    case Scene::KickoffScene:
        if (panel({560, 930, 800, 70}, CARD_BGR)) {
            text(st.tag_oben + "  vs  " + st.tag_unten, {960, 965}, 1.3, 2);
        }
        break;
    case Scene::HalfTimeCard:
    case Scene::FullTimeCard:
        if (panel({660, 400, 600, 260}, CARD_BGR)) {
            text(st.scene == Scene::HalfTimeCard ? "HALF TIME" : "FULL TIME", {960, 470}, 1.6, 3);
            text(teams, {960, 580}, 1.4, 2);
        }
        break;
    case Scene::Replay:
        if (panel({1540, 50, 320, 64}, cv::Scalar(30, 30, 160))) {
            text("REPLAY", {1700, 82}, 1.3, 2);
        }
        break;
    case Scene::Celebration:
        if (panel({760, 840, 400, 90}, cv::Scalar(30, 30, 160))) {
            text("GOAL!", {960, 885}, 1.8, 3);
        }
        break;
    default:
        break;
    }
}

// Fills the HUD corner with menu text that resembles a HUD without being one. Positions are frame
// pixels, and for text they give the left end of the baseline.
void Renderer::draw_corner_menu(const FrameState& st, cv::Mat& out) {
    const cv::Point o = canvas_.tl();
    const auto put = [&](const std::string& s, cv::Point at, int font, double scale, int thick,
                         const cv::Scalar& colour) {
        cv::putText(out, s, at - o, font, scale, colour, thick, cv::LINE_AA);
    };
    const auto fill = [&](cv::Rect r, const cv::Scalar& colour) {
        const cv::Rect local = (r - o) & cv::Rect(0, 0, out.cols, out.rows);
        if (!local.empty()) {
            out(local).setTo(colour);
        }
    };
    const cv::Scalar dark(24, 22, 20);
    static const char* teams[] = {"VEL", "KSV", "JUV", "ORD", "FCB", "BVB"};
    // Adding the match number rotates the list, so the same row shows another tag in the next
    // match.
    const auto team = [&](int i) { return std::string(teams[(i + st.match) % 6]); };
    // This branch reads no time at all, so its picture stays identical for as long as the state
    // keeps the match. It returns before the rotating layouts.
    if (st.still_menu) { // a results table: headline, two rows like the HUD's, nothing moves
        fill({0, 20, 760, 34}, cv::Scalar(70, 44, 30));
        put("RESULTS", {40, 46}, cv::FONT_HERSHEY_DUPLEX, 0.8, 2, TEXT_BGR);
        fill({130, 54, 620, 58}, cv::Scalar(238, 238, 238));
        // Seed and match fix both digits. Each row takes other bits of the hash, and the remainder
        // keeps the score to a single digit from 0 to 5.
        const std::uint64_t h = mix(seed_ ^ (0x57111ull + static_cast<std::uint64_t>(st.match)));
        for (int row = 0; row < 2; ++row) {
            const int base = 81 + 24 * row;
            put(team(row + 3), {164, base}, cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, dark);
            put(std::to_string((h >> (8 * row)) % 6), {264, base + 1}, cv::FONT_HERSHEY_DUPLEX, 0.8,
                3, dark);
        }
        put("FT", {330, 92}, cv::FONT_HERSHEY_DUPLEX, 0.9, 2, cv::Scalar(30, 30, 180));
        return;
    }
    const int chunk = static_cast<int>(st.scene_t / CORNER_LAYOUT_S);
    // Successive chunks step through all three layouts, while match and seed choose the first: 13
    // s into match 1 with a seed divisible by 3, (2 + 1 + 0) % 3 shows layout 0.
    const int layout = static_cast<int>((chunk + st.match + static_cast<int>(seed_ % 3)) % 3);
    const int tick = static_cast<int>(st.t); // the digits that change do so once a second
    switch (layout) {
    case 0: { // a headline across the corner, a countdown below it
        static const char* titles[] = {"MATCH SETUP", "RESULTS 2", "SQUAD 11", "KICK OFF"};
        fill({0, 30, 1300, 96}, cv::Scalar(28, 22, 18));
        const std::string title =
            st.scene == Scene::HalfTimeCard ? "HALF TIME 45" : titles[(chunk + st.match) % 4];
        put(title, {40, 108}, cv::FONT_HERSHEY_DUPLEX, 2.0, 4, TEXT_BGR);
        char line[32];
        // Counts down and starts again each minute: tick 75 shows 0:44.
        std::snprintf(line, sizeof line, "NEXT IN 0:%02d", 59 - tick % 60);
        put(line, {40, 150}, cv::FONT_HERSHEY_DUPLEX, 0.9, 2, TEXT_BGR);
        break;
    }
    case 1: { // a league table: tags where the HUD's tags are, points where its scores are
        fill({0, 20, 760, 140}, cv::Scalar(70, 44, 30));
        // The lit row moves down every two seconds. Its bar is filled before the row's text, which
        // then switches to the dark colour to stay readable.
        const int lit = (tick / 2) % 5;
        for (int i = 0; i < 5; ++i) {
            const int base = 46 + 24 * i;
            cv::Scalar colour = TEXT_BGR;
            if (i == lit) {
                fill({10, base - 19, 740, 24}, cv::Scalar(230, 230, 230));
                colour = dark;
            }
            char pts[8];
            // The changing part adds 0 to 3 while rows differ by 4, so the table stays sorted: the
            // first row has at least 30 points, the second at most 29.
            std::snprintf(pts, sizeof pts, "%d", 30 - 4 * i + (tick / 3 + i) % 4);
            put(std::to_string(i + 1), {24, base}, cv::FONT_HERSHEY_SIMPLEX, 0.7, 2, colour);
            put(team(i), {164, base}, cv::FONT_HERSHEY_SIMPLEX, 0.7, 2, colour);
            put(pts, {256, base}, cv::FONT_HERSHEY_DUPLEX, 0.8, 2, colour);
            put(std::to_string(10 + i) + ":" + std::to_string(4 + (tick / 5 + i) % 6), {330, base},
                cv::FONT_HERSHEY_SIMPLEX, 0.7, 2, colour);
        }
        break;
    }
    default: { // a bright results banner: two rows like the HUD's, dark digits that change
        fill({130, 54, 620, 58}, cv::Scalar(238, 238, 238));
        // Tags and scores both derive from `pair`, so they change together every two seconds.
        const int pair = tick / 2;
        const std::uint64_t h = mix(seed_ ^ static_cast<std::uint64_t>(pair));
        for (int row = 0; row < 2; ++row) {
            const int base = 81 + 24 * row;
            // Picks neighbours 0 and 1, 2 and 3 or 4 and 5 of the rotated list, so the two rows
            // never show the same tag.
            put(team(2 * (pair % 3) + row), {164, base}, cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, dark);
            put(std::to_string((h >> (8 * row)) % 6), {264, base + 1}, cv::FONT_HERSHEY_DUPLEX, 0.8,
                3, dark);
        }
        char live[16];
        // Always a minute from 1 to 90, jumping by 7 each second: tick 13 gives 91 % 90 + 1 = 2.
        std::snprintf(live, sizeof live, "LIVE %d'", 1 + (tick * 7) % 90);
        put(live, {330, 92}, cv::FONT_HERSHEY_DUPLEX, 0.9, 2, cv::Scalar(30, 30, 180));
        break;
    }
    }
}

// Allocates `out` only if its size or type differs, so a caller can reuse one Mat. The background
// copy overwrites its old content entirely before anything is drawn.
void Renderer::render(const FrameState& st, cv::Mat& out) {
    out.create(canvas_.size(), CV_8UC3);
    if (st.scene == Scene::Menu || st.corner_menu) {
        menu_(canvas_).copyTo(out);
    } else {
        draw_pitch_scene(st, out);
    }
    draw_overlays(st, out);
    // Comes after the overlays so that it covers whatever they put in the corner, and before the
    // HUD, which has to end up on top.
    if (st.corner_menu) {
        draw_corner_menu(st, out);
    }
    // HudPainter::draw() takes an alpha above 0, so a hidden HUD is skipped rather than drawn with
    // zero opacity.
    if (st.hud_alpha > 0.0) {
        HudContent hud;
        hud.tag_oben = st.tag_oben;
        hud.tag_unten = st.tag_unten;
        hud.score_oben = st.score_oben;
        hud.score_unten = st.score_unten;
        hud.clock = clock_text(st.clock_s);
        hud.banner_row = st.banner_row;
        hud.banner_t = st.banner_t;
        hud_.draw(out, canvas_.tl(), hud, st.hud_alpha);
    }
}

// The HUD's bounding box grown by 8 pixels on each side: {146, 52, 234, 64} becomes {138, 44, 250,
// 80}, in frame pixels and independent of the canvas.
cv::Rect Renderer::noise_area() {
    const cv::Rect pad(-8, -8, 16, 16);
    return {HUD_BOUNDS.x + pad.x, HUD_BOUNDS.y + pad.y, HUD_BOUNDS.width + pad.width,
            HUD_BOUNDS.height + pad.height};
}

// Changes the grey plane in place. The offsets depend only on seed and frame number, so a frame
// gets the same noise whenever it is processed.
void Renderer::add_noise(cv::Mat& plane, long long frame) const {
    CV_Assert(plane.type() == CV_8UC1 && plane.size() == canvas_.size());
    const std::uint64_t h = mix(seed_ ^ mix(static_cast<std::uint64_t>(frame)));
    if (!noise_rect_.empty()) {
        // At most 63, which the margin added in the constructor covers, so the window always fits
        // inside noise_.
        const int dx = static_cast<int>(h % NOISE_MARGIN);
        const int dy = static_cast<int>((h >> 16) % NOISE_MARGIN);
        const cv::Mat n = noise_(cv::Rect(dx, dy, noise_rect_.width, noise_rect_.height));
        cv::Mat target = plane(noise_rect_ - canvas_.tl());
        // An unsigned plane cannot take -1, so 0..2 is added first and 1 subtracted afterwards:
        // 100 ends between 99 and 101. Both steps saturate, so 0 cannot wrap round, and 255 ends
        // at 254.
        cv::add(target, n, target);
        cv::subtract(target, cv::Scalar(NOISE_AMPLITUDE), target);
    }
    if (!grain_.empty()) {
        // Hashed again so that the grain's offset does not follow the noise's offset.
        const std::uint64_t g = mix(h);
        const cv::Mat grain =
            grain_(cv::Rect(static_cast<int>(g % GRAIN_MARGIN),
                            static_cast<int>((g >> 16) % GRAIN_MARGIN), plane.cols, plane.rows));
        // The sum needs 16 signed bits, since grain can push a pixel below 0 or above 255;
        // converting back clamps it to the 8-bit range.
        cv::Mat wide;
        plane.convertTo(wide, CV_16S);
        wide += grain;
        wide.convertTo(plane, CV_8U);
    }
}

} // namespace velmora::synth
