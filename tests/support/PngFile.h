#pragma once
// PNG files read in the tests: stored golden frames and the photographs of people that
// scripts/fetch-test-photos.sh puts in the build's test-photos folder.
#include "support/EffectHarness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

/// 8-bit RGBA pixels, top row first as the file stores them.
struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// Decodes the PNG file at `path`; width 0 when it is missing or unreadable.
PngPixels readPngFile(const std::string& path);

/// A photograph from the test-photos folder; a test failure naming the file when it is missing.
PngPixels loadTestPhoto(const std::string& name);

/// The pixels as an Image, bottom row first.
Image bottomUpImage(const PngPixels& png);

} // namespace testsupport
