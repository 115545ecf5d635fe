#pragma once
// Process-wide cache of decoded atlas images, shared by every effect instance so
// each embedded PNG is decoded at most once per process. One mutex guards it.
#include <cstdint>
#include <memory>
#include <vector>

namespace fx {

/// Decoded 8-bit RGBA pixels, bottom row first.
struct AtlasImage {
    std::shared_ptr<const std::vector<unsigned char>> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

/// The decoded image of the PNG at `png` (the address is the key), decoding it on first
/// use. False, with nothing cached, when the PNG does not decode.
bool acquireAtlasImage(const unsigned char* png, uint64_t pngSize, AtlasImage& image);

/// Decodes attempted in this process so far (failed ones included).
int64_t atlasImageDecodeCountForTesting();

/// Decodes a PNG into bottom-row-first RGBA without touching the cache.
bool decodeAtlasPng(const unsigned char* png, uint64_t pngSize, AtlasImage& image);

} // namespace fx
