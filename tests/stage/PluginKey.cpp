#include "stage/PluginKey.h"

#include "support/EffectHarness.h"

namespace stage {
namespace {

using testsupport::EffectHarness;
using testsupport::Image;

/// The picture as the harness takes it (bottom row first).
Image bottomUp(const Picture& p) {
    Image img(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
            img.set(x, p.h - 1 - y, {px[0], px[1], px[2], 255});
        }
    return img;
}

/// The accent silhouette's red (247 where the matte is 1) on black as a matte, top row first.
std::vector<float> matteOf(const Image& out, const Picture& p) {
    std::vector<float> matte(size_t(p.w) * size_t(p.h));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            matte[size_t(y) * size_t(p.w) + size_t(x)] = out.at(x, p.h - 1 - y)[0] / 247.0f;
    return matte;
}

} // namespace

BeforeAfter pluginMattes(const Picture& p) {
    EffectHarness fx;
    if (!fx.start(p.w, p.h) || !fx.setInput(bottomUp(p))) return {};
    fx.showPersonKeyOnly();
    BeforeAfter m;
    if (!fx.render(kFramesBefore)) return {};
    m.before = matteOf(fx.output(), p);
    if (!fx.render(kFramesAfter - kFramesBefore)) return {};
    m.after = matteOf(fx.output(), p);
    return m;
}

KeyScore scoreOn(const std::vector<float>& matte, const Picture& p, const StageCase& c) {
    std::vector<Mask> people;
    for (const Polygon& o : caseOutlines(c))
        people.push_back(rasterise(o, p.w, p.h));
    return scoreKey(keyedPixels(matte, p.w, p.h), people);
}

} // namespace stage
