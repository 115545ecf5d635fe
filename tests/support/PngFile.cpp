/*
 * Loads PNG files through stb_image's memory decoder, always asking for four channels, and
 * reorders rows from the file's top-first layout into the bottom-first Image that the harness
 * uploads.
 */
#include "support/PngFile.h"

#include "support/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

// The plug-in's own stb_image (fx/text/StbImage.cpp) decodes from memory only.
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace testsupport {

PngPixels readPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    PngPixels png;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), int(file.size()), &png.width, &png.height, &channels, 4);
    // On a decode failure the empty PngPixels, width 0, is returned, which is what loadTestPhoto
    // checks.
    if (!pixels) return {};
    // With four channels requested, the buffer holds width x height x 4 bytes whatever `channels`
    // reports for the file.
    png.rgba.assign(pixels, pixels + size_t(png.width) * size_t(png.height) * 4);
    stbi_image_free(pixels);
    return png;
}

PngPixels loadTestPhoto(const std::string& name) {
    const std::string path = std::string(binaryDir()) + "/test-photos/" + name;
    PngPixels png = readPngFile(path);
    if (png.width == 0)
        ADD_FAILURE() << "cannot read " << path << " (made by scripts/fetch-test-photos.sh)";
    return png;
}

Image bottomUpImage(const PngPixels& png) {
    Image image;
    image.width = png.width;
    image.height = png.height;
    image.rgba.resize(png.rgba.size());
    const size_t row = size_t(png.width) * 4;
    for (int y = 0; y < png.height; ++y)
        std::memcpy(&image.rgba[size_t(y) * row], &png.rgba[size_t(png.height - 1 - y) * row], row);
    return image;
}

} // namespace testsupport
