/*
 * Writes an RGBA8 image, stored bottom row first as read back from GL, to a PNG file with
 * stb_image_write.
 */
#include "host/Png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
// Turns stb_image_write's internal asserts into no-ops.
#define STBIW_ASSERT(x) ((void)0)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace host {

bool writePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgba) {
    // Returns false without writing when a size is not positive or the buffer holds fewer than
    // width*height*4 bytes; extra bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return false;
    // Memory holds the bottom row first; the file wants the top row first.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

} // namespace host
