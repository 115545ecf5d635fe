/*
 * Builds the affine maps between 8-bit Y'CbCr codes and 0-1 RGB from a matrix's red and blue luma
 * weights, scaled for limited or full range. yuvToRgb and rgbToYuv store the 3x3 matrix
 * column-major, element col*3+row. applyMap walks that same layout and subtracts the offset before
 * multiplying, giving the CPU counterpart of the GPU passes.
 */
#include "host/render/media/YuvColour.h"

namespace render {
namespace {

// Limited range spans 219 luma codes (16-235) and 224 chroma codes (16-240).
double lumaScale(const YuvColour& c) {
    return c.fullRange ? 255.0 : 219.0;
}
double chromaScale(const YuvColour& c) {
    return c.fullRange ? 255.0 : 224.0;
}

} // namespace

bool yuvColourFor(const std::string& matrix, bool fullRange, YuvColour& colour) {
    struct Weights {
        const char* name;
        double kr, kb;
    };
    static const Weights kKnown[] = {{"bt709", 0.2126, 0.0722},
                                     {"bt601", 0.299, 0.114},
                                     {"bt2020", 0.2627, 0.0593},
                                     {"smpte240m", 0.212, 0.087},
                                     {"fcc", 0.30, 0.11}};
    for (const Weights& w : kKnown)
        if (matrix == w.name) {
            // Only the red and blue weights and the range are kept; green's weight is derived
            // later as 1 - kr - kb.
            colour = {w.kr, w.kb, fullRange};
            return true;
        }
    return false;
}

ColourMap yuvToRgb(const YuvColour& c) {
    const double kg = 1.0 - c.kr - c.kb;
    const double y = 1.0 / lumaScale(c), s = 1.0 / chromaScale(c);
    // Columns: what Y', Cb and Cr each add to R, G and B.
    const double cbToB = 2.0 * (1.0 - c.kb) * s, crToR = 2.0 * (1.0 - c.kr) * s;
    // Green gets from chroma only what R and B do not already carry; for BT.709 that is about
    // -0.1873 per unit of Cb before the 1/224 limited-range scale.
    const double cbToG = -2.0 * c.kb * (1.0 - c.kb) / kg * s;
    const double crToG = -2.0 * c.kr * (1.0 - c.kr) / kg * s;
    ColourMap map;
    map.m = {float(y),     float(y),     float(y),     0.0f, float(cbToG),
             float(cbToB), float(crToR), float(crToG), 0.0f};
    // yuvToRgb subtracts these offsets from the codes, while rgbToYuv leaves its offset at zero
    // and callers add yuvCodeOffset afterwards.
    map.offset = yuvCodeOffset(c);
    return map;
}

ColourMap rgbToYuv(const YuvColour& c) {
    const double kg = 1.0 - c.kr - c.kb;
    const double y = lumaScale(c), s = chromaScale(c);
    const double cb = s / (2.0 * (1.0 - c.kb)), cr = s / (2.0 * (1.0 - c.kr));
    // Rows Y', Cb, Cr; stored by columns R, G, B.
    const double rows[3][3] = {{c.kr * y, kg * y, c.kb * y},
                               {-c.kr * cb, -kg * cb, (1.0 - c.kb) * cb},
                               {(1.0 - c.kr) * cr, -kg * cr, -c.kb * cr}};
    ColourMap map;
    // rows is written row-major for reading; this loop transposes it into the column-major
    // storage.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            map.m[size_t(col * 3 + row)] = float(rows[row][col]);
    return map;
}

std::array<float, 3> yuvCodeOffset(const YuvColour& c) {
    // Chroma is centred on 128 in both ranges; only luma's black code moves.
    return {c.fullRange ? 0.0f : 16.0f, 128.0f, 128.0f};
}

std::array<double, 3> applyMap(const ColourMap& map, const std::array<double, 3>& in) {
    std::array<double, 3> out{};
    // With the BT.709 limited yuvToRgb map, codes Y'=235, Cb=Cr=128 give (235 - 16) / 219 = 1 on
    // every channel, that is white.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            out[size_t(row)] += double(map.m[size_t(col * 3 + row)]) *
                                (in[size_t(col)] - double(map.offset[size_t(col)]));
    return out;
}

} // namespace render
