/*
 * Produces the picture a table case describes. It decodes a PNG or JPEG with stb_image, or pulls
 * one frame of a video through an ffmpeg pipe, then checks the size against the table before
 * cropping and relighting. Cropping comes before relighting, so the light's fractions refer to the
 * cut picture. caseOutlines moves outlines by the same crop offset so that they line up with it.
 */
#include "stage/StagePhoto.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// A private copy of stb_image with JPEG as well: the plug-in's own copy reads PNG only.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace stage {

Picture readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty buffer, which stb rejects, so the result has w 0.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    Picture p;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), int(file.size()), &p.w, &p.h, &channels, 4);
    if (!pixels) return {};
    // The pixels are copied into the vector so that stb's buffer can be freed straight away.
    p.rgba.assign(pixels, pixels + size_t(p.w) * size_t(p.h) * 4);
    stbi_image_free(pixels);
    return p;
}

Picture cropPicture(const Picture& p, const Rect& r) {
    Picture out;
    out.w = r.w;
    out.h = r.h;
    out.rgba.resize(size_t(r.w) * size_t(r.h) * 4);
    for (int y = 0; y < r.h; ++y)
        std::memcpy(&out.rgba[size_t(y) * size_t(r.w) * 4],
                    &p.rgba[(size_t(r.y + y) * size_t(p.w) + size_t(r.x)) * 4], size_t(r.w) * 4);
    return out;
}

double lightGain(const Light& light, int w, int h, int x, int y) {
    constexpr double kAmbient = 1.0 / 6.0;
    // Both axes are measured in picture heights, so the spot is round on any aspect. For example,
    // at 1600×900 a cx of 0.5 is 800 pixels, which is 0.889 heights.
    const double dx = (x + 0.5) / h - light.cx * w / h, dy = (y + 0.5) / h - light.cy;
    const double d = std::sqrt(dx * dx + dy * dy) / light.radius;
    // Full inside 0.7 of the radius, ambient beyond it, smooth between.
    const double t = std::clamp((1.0 - d) / 0.3, 0.0, 1.0);
    // For example, d 0.85 gives t 0.5, whose smoothstep is 0.5, so the gain is 1/6 + 5/6 · 0.5 ≈
    // 0.583.
    return kAmbient + (1.0 - kAmbient) * t * t * (3 - 2 * t);
}

Picture relight(const Picture& p, const Light& light) {
    Picture out = p;
    const double tint[3] = {light.r, light.g, light.b};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double gain = lightGain(light, p.w, p.h, x, y);
            uint8_t* px = &out.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
            // Only the three colour channels are scaled, and alpha is left as it was.
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(std::lround(std::clamp(px[c] * gain * tint[c], 0.0, 255.0)));
        }
    return out;
}

Picture readClipFrame(const std::string& path, int index, int w, int h) {
    // The select filter keeps frame number index, counted from 0, and raw RGBA goes to stdout with
    // no header.
    const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -vf 'select=eq(n\\," +
                                std::to_string(index) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt rgba - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    // Raw video carries no size, so the buffer is sized from the table's w and h. A short read or
    // a failing exit gives an empty picture.
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    const size_t got = std::fread(p.rgba.data(), 1, p.rgba.size(), pipe);
    const int status = pclose(pipe);
    return got == p.rgba.size() && status == 0 ? p : Picture{};
}

Picture casePicture(const StageCase& c, const std::string& dir, std::string& error) {
    Picture p = c.frame >= 0 ? readClipFrame(dir + "/" + c.file, c.frame, c.width, c.height)
                             : readPicture(dir + "/" + c.file);
    // Both readers return w 0 on failure.
    if (p.w == 0) {
        error = "cannot read " + dir + "/" + c.file + " (made by scripts/fetch-people-photos.sh)";
        return {};
    }
    // The size is checked against the table before cropping, because the outlines and crop were
    // drawn on the full source.
    if (p.w != c.width || p.h != c.height) {
        error = c.file + " is " + std::to_string(p.w) + "x" + std::to_string(p.h) +
                ", the outlines were drawn on " + std::to_string(c.width) + "x" +
                std::to_string(c.height);
        return {};
    }
    if (c.cropped) p = cropPicture(p, c.crop);
    if (c.lit) p = relight(p, c.light);
    return p;
}

// Only cropping moves pixels, so subtracting the crop's corner is all the change the outlines
// need.
std::vector<Polygon> caseOutlines(const StageCase& c) {
    std::vector<Polygon> out;
    for (const Person& person : c.people) {
        Polygon poly = person.outline;
        if (c.cropped)
            for (Point& pt : poly)
                pt = {pt.x - c.crop.x, pt.y - c.crop.y};
        out.push_back(std::move(poly));
    }
    return out;
}

} // namespace stage
