/*
 * Builds a test clip on the CPU. load finds each performer's case in the stage outline table,
 * loads its photograph and cuts the chosen outline's person into a scaled RGBA cutout. frame
 * paints a vertical gradient backdrop and pastes every cutout onto a shared floor line. All the
 * cutouts sway sideways together with one sine of the frame index. load must succeed before frame
 * is called, because frame reads only the stored cutouts and size.
 */
#include "StageClip.h"

#include "stage/KeyScore.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

/// Cases of the outline table and the person cut from each, in the order they join.
struct Performer {
    const char* caseName;
    size_t person;
};
// The order sets who appears: asking for two people takes the first two entries.
constexpr Performer kPerformers[] = {{"two-men", 0}, {"cameraman", 0}, {"footballer", 0}};

constexpr int kPeriod = 48;      ///< frames of one walk to and fro
constexpr double kHeight = 0.42; ///< of the frame
constexpr double kFloor = 0.92;  ///< feet, from the top
constexpr double kStride = 0.05; ///< walk amplitude, of the frame's width: all in step

/// The outline's box of `p`, scaled to `height` rows, alpha from the outline.
Cutout cutOut(const stage::Picture& p, const stage::Polygon& outline, int height) {
    // The box starts inverted, at the picture's far corner and the origin, so the first outline
    // point sets all four edges.
    double x0 = p.w, y0 = p.h, x1 = 0, y1 = 0;
    for (const stage::Point& q : outline)
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x),
        y1 = std::max(y1, q.y);
    const stage::Mask inside = stage::rasterise(outline, p.w, p.h);
    // This maps the outline's box height onto the target rows. For example, a 720-row clip gives
    // lround(0.42·720) = 302 rows; a box 300 rows tall then gets a scale of about 1.007, and its
    // width is scaled by the same factor, at least 1.
    const double scale = height / (y1 - y0);
    Cutout c;
    c.height = height;
    c.width = std::max(1, int(std::lround((x1 - x0) * scale)));
    c.rgba.assign(size_t(c.width) * size_t(c.height) * 4, 0);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Nearest source pixel: the bench needs people the key sees, not a fine scaler.
            const int sx = std::clamp(int(x0 + (x + 0.5) / scale), 0, p.w - 1);
            const int sy = std::clamp(int(y0 + (y + 0.5) / scale), 0, p.h - 1);
            uint8_t* out = &c.rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
            std::copy_n(&p.rgba[(size_t(sy) * size_t(p.w) + size_t(sx)) * 4], 3, out);
            // Colour is copied for every pixel. Alpha comes from the rasterised outline at the
            // same source pixel, so pixels outside the outline keep colour but have alpha 0.
            out[3] = inside.at(sx, sy) ? 255 : 0;
        }
    return c;
}

} // namespace

bool StageClip::load(const std::string& photoDir, int people, int width, int height,
                     std::string& error) {
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    if (cases.empty()) return false;
    width_ = width;
    height_ = height;
    people_.clear();
    // people is clamped to 1..3. A failure part way through leaves the cutouts already made in
    // people_.
    for (int i = 0; i < std::clamp(people, 1, 3); ++i) {
        const Performer& want = kPerformers[i];
        const auto found = std::find_if(cases.begin(), cases.end(), [&](const stage::StageCase& c) {
            return c.name == want.caseName;
        });
        if (found == cases.end()) {
            error = std::string("no case ") + want.caseName + " in the outline table";
            return false;
        }
        const stage::Picture picture = stage::casePicture(*found, photoDir, error);
        // A zero width is casePicture's failure signal, and error then holds its message.
        if (picture.w == 0) return false;
        people_.push_back(cutOut(picture, stage::caseOutlines(*found)[want.person],
                                 int(std::lround(kHeight * height))));
    }
    return true;
}

void StageClip::frame(int index, std::vector<uint8_t>& rgba) const {
    rgba.resize(size_t(width_) * size_t(height_) * 4);
    // y counts from the top, but each row is stored at height−1−y, so the buffer is bottom row
    // first. The colour goes from (30,30,40) at the top towards about (90,75,65) at the bottom.
    for (int y = 0; y < height_; ++y) { // a dim stage: darker above, a warm floor below
        const double t = double(y) / height_;
        const uint8_t row[4] = {uint8_t(30 + 60 * t), uint8_t(30 + 45 * t), uint8_t(40 + 25 * t),
                                255};
        for (int x = 0; x < width_; ++x)
            std::copy_n(row, 4, &rgba[(size_t(height_ - 1 - y) * size_t(width_) + size_t(x)) * 4]);
    }
    // For example, index 12 is a quarter period, so sin is 1 and every centre moves right by 0.05
    // of the width. With three people the resting centres are 1/4, 2/4 and 3/4 of the width.
    const double phase = 2 * M_PI * (index % kPeriod) / kPeriod;
    for (size_t i = 0; i < people_.size(); ++i) {
        const Cutout& c = people_[i];
        const double centre =
            (double(i) + 1) / (double(people_.size()) + 1) + kStride * std::sin(phase);
        const int left = int(std::lround(centre * width_ - c.width / 2.0));
        // Feet rest at 0.92 of the height, so for 720 rows the cutout ends at row 662.
        const int top = int(std::lround(kFloor * height_)) - c.height;
        for (int y = 0; y < c.height; ++y) {
            const int fy = top + y;
            if (fy < 0 || fy >= height_) continue;
            for (int x = 0; x < c.width; ++x) {
                const int fx = left + x;
                const uint8_t* in = &c.rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4];
                // Pixels off the frame or with alpha 0 are skipped, so the backdrop shows through
                // them. Only RGB is copied, so the frame's alpha stays 255. Where people overlap,
                // later people overwrite earlier ones.
                if (fx < 0 || fx >= width_ || in[3] == 0) continue;
                std::copy_n(in, 3,
                            &rgba[(size_t(height_ - 1 - fy) * size_t(width_) + size_t(fx)) * 4]);
            }
        }
    }
}

} // namespace bench
