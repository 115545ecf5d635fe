/*
 * Provides look lookups, the "Look" option list and GLSL look constants. It also tests whether a
 * frame's taps land exactly on input texels. lookDrawsOnTexels picks the test each look's row
 * needs: the whole-pixel tap test or the plain size match.
 */
#include "effect/Looks.h"

#include <cstring>

namespace blazonet {

int lookNamed(const char* name) {
    for (int i = 0; i < kLookCount; ++i)
        if (std::strcmp(kLooks[i].name, name) == 0) return i;
    return -1;
}

std::vector<std::string> lookOptions() {
    std::vector<std::string> options = {"Auto Cut"};
    for (const LookRow& look : kLooks)
        options.emplace_back(look.name);
    return options;
}

std::string lookDefinesGlsl() {
    std::string out;
    for (int i = 0; i < kLookCount; ++i)
        out += "#define LOOK_" + std::string(kLooks[i].glslName) + " " + std::to_string(i) + "\n";
    // The ".0" makes the GLSL literal a float, for example "6.0".
    return out + "#define POSTER_TAP_PX " + std::to_string(kPosterTapPixels) + ".0\n";
}

bool pixelsLandOnTexels(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                        int32_t outputHeight) {
    return outputWidth > 0 && outputHeight > 0 && inputWidth == outputWidth &&
           inputHeight == outputHeight;
}

bool tapsLandOnTexels(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                      int32_t outputHeight) {
    // 64-bit product so large heights cannot overflow; a 720-line output gives 6 * 720 = 4320, a
    // multiple of 1080, while 1000 lines gives 6000 % 1080 = 600, so false.
    return pixelsLandOnTexels(inputWidth, inputHeight, outputWidth, outputHeight) &&
           (int64_t(kPosterTapPixels) * outputHeight) % 1080 == 0;
}

bool lookDrawsOnTexels(int look, int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                       int32_t outputHeight) {
    // An out-of-range look never uses an "_on_texels" program.
    if (look < 0 || look >= kLookCount) return false;
    return kLooks[look].wholePixelTaps
               ? tapsLandOnTexels(inputWidth, inputHeight, outputWidth, outputHeight)
               : pixelsLandOnTexels(inputWidth, inputHeight, outputWidth, outputHeight);
}

} // namespace blazonet
