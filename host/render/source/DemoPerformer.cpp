/*
 * Draws an animated dancing figure as a premultiplied RGBA image for a given time. poseAt turns
 * the time into beats at a fixed tempo and sets each joint from sines of that beat. It returns the
 * figure as capsules listed back to front. drawCapsule blends each capsule with antialiased edges
 * into a float buffer. drawDemoPerformer draws the list in order over a transparent frame, then
 * rounds the buffer to 8 bits.
 */
#include "host/render/source/DemoPerformer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace render {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDemoBpm = 120.0; // the figure dances to the default tempo

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s};
}
double length(Vec a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

struct Color {
    float r, g, b;
};

// One round-ended stroke of the figure, in units of the frame height, y down.
struct Capsule {
    Vec a, b;
    double radius;
    Color color;
};

// A limb of two bones from `root` to `end`; the joint bends towards `side` (+1 or -1).
Vec jointBetween(Vec root, Vec end, double bone, double side) {
    const Vec d = end - root;
    // The floor of 1e-6 keeps the division below finite when root and end coincide.
    const double len = std::max(length(d), 1e-6);
    const double half = std::min(len * 0.5, bone);
    const double out = std::sqrt(std::max(bone * bone - half * half, 0.0));
    const Vec mid = root + d * 0.5;
    return mid + Vec{-d.y / len, d.x / len} * (out * side);
}

Vec fromAngle(Vec origin, double angle, double len) {
    // Angle 0 points straight down; positive turns towards +x.
    return origin + Vec{std::sin(angle) * len, std::cos(angle) * len};
}

std::vector<Capsule> poseAt(double seconds, double aspect) {
    const Color skin{0.92f, 0.72f, 0.60f}, shirt{0.95f, 0.86f, 0.30f},
        trousers{0.16f, 0.17f, 0.28f}, shoes{0.06f, 0.06f, 0.07f}, hair{0.22f, 0.13f, 0.09f};
    // At 120 bpm there are two beats per second, so 1.5 s gives b = 3.
    const double b = seconds * kDemoBpm / 60.0; // beats
    // The cosine peaks on each whole beat, so the hip is lowest there, 0.022 further down since y
    // grows downward. At each half beat the dip is 0.
    const double dip = 0.022 * (0.5 + 0.5 * std::cos(2.0 * kPi * b));
    // sin(pi*b/2) repeats every 4 beats, so the sway and the lean share a four-beat cycle.
    const double cx = aspect * 0.5 + 0.05 * std::sin(kPi * b / 2.0);
    const Vec hip{cx, 0.57 + dip};
    const double lean = 0.12 * std::sin(kPi * b / 2.0);
    // Angle pi points straight up, so the torso, neck and head stack upward from the hip. Each one
    // leans more than the one below it.
    const Vec chest = fromAngle(hip, kPi + lean, 0.21);
    const Vec neck = fromAngle(chest, kPi + lean * 1.4, 0.05);
    const Vec head = fromAngle(neck, kPi + lean * 2.0, 0.075);

    // Feet step in turn, one lifted on every other half beat.
    const double liftL = 0.04 * std::max(0.0, std::sin(kPi * b));
    const double liftR = 0.04 * std::max(0.0, -std::sin(kPi * b));
    const Vec ankleL{cx - 0.085 + 0.02 * std::sin(kPi * b), 0.865 - liftL};
    const Vec ankleR{cx + 0.085 + 0.02 * std::sin(kPi * b), 0.865 - liftR};
    const Vec hipL = hip + Vec{-0.04, 0.0}, hipR = hip + Vec{0.04, 0.0};
    // Opposite sides bend the left knee towards -x and the right knee towards +x, both away from
    // the body.
    const Vec kneeL = jointBetween(hipL, ankleL, 0.16, 1.0);
    const Vec kneeR = jointBetween(hipR, ankleR, 0.16, -1.0);

    const Vec shoulderL = chest + Vec{-0.07, 0.01}, shoulderR = chest + Vec{0.07, 0.01};
    // The right arm swings with sin(pi*b), once every two beats. The left arm's two bones use
    // other phases and periods, so the arms do not mirror each other.
    const double raise = std::sin(kPi * b);
    const Vec elbowR = fromAngle(shoulderR, 2.2 + 0.4 * raise, 0.12);
    const Vec handR = fromAngle(elbowR, 2.7 + 0.5 * raise, 0.11);
    const Vec elbowL = fromAngle(shoulderL, -0.6 - 0.4 * std::sin(kPi * b / 2.0 + 1.0), 0.12);
    const Vec handL = fromAngle(elbowL, -1.6 - 0.8 * std::sin(kPi * b + 0.5), 0.11);

    // Back to front.
    return {
        {shoulderL, elbowL, 0.026, skin},
        {elbowL, handL, 0.022, skin},
        {hipL, kneeL, 0.034, trousers},
        {kneeL, ankleL, 0.028, trousers},
        {ankleL, ankleL + Vec{-0.05, 0.005}, 0.018, shoes},
        {hipR, kneeR, 0.034, trousers},
        {kneeR, ankleR, 0.028, trousers},
        {ankleR, ankleR + Vec{0.05, 0.005}, 0.018, shoes},
        {neck, chest, 0.025, skin},
        {hip, chest, 0.075, shirt},
        {shoulderL, shoulderR, 0.035, shirt},
        {head, head, 0.06, skin},
        {head + Vec{-0.02, -0.03}, head + Vec{0.02, -0.035}, 0.04, hair},
        {shoulderR, elbowR, 0.026, skin},
        {elbowR, handR, 0.022, skin},
    };
}

double segmentDistance(Vec p, Vec a, Vec b) {
    const Vec ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    const double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0.0;
    return length(ap - ab * t);
}

// Premultiplied-over of one antialiased capsule into a float RGBA image.
void drawCapsule(std::vector<float>& image, int32_t w, int32_t h, const Capsule& c) {
    // Positions are in units of the frame height, so x runs from 0 to the aspect ratio and
    // multiplying by h gives pixels.
    const double scale = h; // units of the frame height to pixels
    const double r = c.radius * scale;
    // The loop box is the segment's bounds widened by the radius plus 2 pixels and clamped to the
    // image, so the antialiased edge is included.
    const int x0 = std::max(0, int(std::floor(std::min(c.a.x, c.b.x) * scale - r - 2)));
    const int x1 = std::min(w - 1, int(std::ceil(std::max(c.a.x, c.b.x) * scale + r + 2)));
    const int y0 = std::max(0, int(std::floor(std::min(c.a.y, c.b.y) * scale - r - 2)));
    const int y1 = std::min(h - 1, int(std::ceil(std::max(c.a.y, c.b.y) * scale + r + 2)));
    const Vec a = c.a * scale, b = c.b * scale;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // sd is the signed distance from the pixel centre to the capsule's edge, negative
            // inside.
            const double sd = segmentDistance({x + 0.5, y + 0.5}, a, b) - r;
            // Coverage ramps linearly across one pixel: 1 at sd <= -0.5, 0 at sd >= 0.5, and 0.5
            // for a pixel centre on the edge.
            const float cover = float(std::clamp(0.5 - sd, 0.0, 1.0));
            if (cover <= 0.0f) continue;
            // Lighter towards the middle of the stroke: a hint of roundness.
            const float shade = float(0.72 + 0.28 * std::clamp(-sd / r, 0.0, 1.0));
            float* p = &image[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const float keep = 1.0f - cover;
            // Colour is multiplied by coverage and added to what lies below scaled by 1 - cover,
            // so the buffer stays premultiplied.
            p[0] = c.color.r * shade * cover + p[0] * keep;
            p[1] = c.color.g * shade * cover + p[1] * keep;
            p[2] = c.color.b * shade * cover + p[2] * keep;
            p[3] = cover + p[3] * keep;
        }
}

} // namespace

void drawDemoPerformer(Image& out, int32_t width, int32_t height, double seconds) {
    // Starts fully transparent, so pixels outside every capsule stay at alpha 0.
    std::vector<float> image(size_t(width) * size_t(height) * 4, 0.0f);
    // Capsules are drawn in list order, so later ones cover earlier ones.
    for (const Capsule& c : poseAt(seconds, double(width) / double(height)))
        drawCapsule(image, width, height, c);
    out.width = width;
    out.height = height;
    out.premultiplied = true;
    out.rgba.resize(image.size());
    for (size_t i = 0; i < image.size(); ++i)
        out.rgba[i] = uint8_t(std::lround(std::clamp(image[i], 0.0f, 1.0f) * 255.0f));
}

} // namespace render
