/*
 * Encodes distance fields into atlas bytes and writes the atlas file: blitField passes each of a
 * field's four float channels through encodeDistance into the image's RGBA bytes, and writePng
 * flips the bottom-up rows so the PNG begins with the top row.
 */
#include "atlas_image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

uint8_t encodeDistance(double distance, double range) {
    // Example: with range 4, a distance of 1 gives 0.75, stored as floor(191.25 + 0.5) = 191;
    // anything beyond ±range/2 clamps to 0 or 255.
    double value = 0.5 + distance / range;
    return static_cast<uint8_t>(std::clamp(std::floor(value * 255 + 0.5), 0.0, 255.0));
}

void blitField(AtlasImage& image, const DistanceField& field, int x, int y, double range) {
    for (int j = 0; j < field.box.height; ++j)
        for (int i = 0; i < field.box.width; ++i) {
            uint8_t* p = image.pixel(x + i, y + j);
            for (int c = 0; c < 4; ++c)
                p[c] = encodeDistance(field.at(i, j, c), range);
        }
}

bool writePng(const AtlasImage& image, const std::string& path, std::string& error) {
    std::vector<uint8_t> topDown(image.rgba.size());
    size_t rowBytes = 4 * static_cast<size_t>(image.width);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&image.rgba[y * rowBytes], rowBytes,
                    &topDown[(image.height - 1 - y) * rowBytes]);
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, topDown.data(),
                        static_cast<int>(rowBytes))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
