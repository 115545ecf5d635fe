#pragma once
// Y'CbCr in 8-bit code values and the matrices that take it to and from RGB:
// the decoded clip's planes are turned into RGB on the GPU, and the rendered
// frame back into BT.709 4:2:0 for the encoder.
#include <array>
#include <string>

namespace render {

struct YuvColour {
    double kr = 0.2126, kb = 0.0722; // luma weights of red and blue (BT.709)
    bool fullRange = false;          // 0-255 codes rather than 16-235 (chroma 16-240)
};

/// The weights of an ffmpeg matrix name ("bt709", "bt601", "bt2020", "smpte240m", "fcc");
/// false for a name it does not know.
bool yuvColourFor(const std::string& matrix, bool fullRange, YuvColour& colour);

/// An affine map: out = m * (in - offset), m column-major as GL takes it.
struct ColourMap {
    std::array<float, 9> m{};
    std::array<float, 3> offset{};
};

/// Y'CbCr codes (0-255) to RGB in 0-1.
ColourMap yuvToRgb(const YuvColour& c);
/// RGB in 0-1 to Y'CbCr codes (0-255, before rounding); the offset is subtracted from RGB (0).
ColourMap rgbToYuv(const YuvColour& c);
/// The codes' offsets: 16/128/128 limited, 0/128/128 full; add after rgbToYuv.
std::array<float, 3> yuvCodeOffset(const YuvColour& c);

/// One pixel through a map (the CPU's reference for the passes).
std::array<double, 3> applyMap(const ColourMap& map, const std::array<double, 3>& in);

} // namespace render
