/*
 * Formats seconds with six decimals for ffmpeg, e.g. 1.5 becomes "1.500000".
 */
#include "host/render/media/Soundtrack.h"

#include <cstdio>

namespace render {

std::string ffmpegSeconds(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

} // namespace render
