// Hosts leave GL in states of their own. For each such state, the plug-in draws the
// same pixels as for a host in GL's initial state, with the person key and with a pixel
// key, and after every call each piece of state reads back as the host left it (the
// harness compares the whole state table and every texture unit around each call).
// Every case runs a fresh instance, so first-use uploads (font atlas, net textures and
// weights, render targets) happen under the host's state too.
#include "support/EffectHarness.h"
#include "support/PngFile.h"

#include "host/HostStates.h"

#include "fx/gl/Gl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kW = 320, kH = 180;
constexpr int kFrames = 3;
constexpr float kBrightSubject = 1.0f, kPersonKey = 6.0f;

/// The astronaut, small, on a dark wall: the person key finds her, "Bright Subject"
/// keys her lit suit, and both throw a shadow and carry a word.
const Image& scene() {
    static const Image picture = [] {
        const Image photo = bottomUpImage(loadTestPhoto("astronaut.png"));
        Image out(kW, kH, {52, 54, 60, 255});
        if (photo.rgba.empty()) return Image();
        const int x0 = 100, y0 = 40, w = 120, h = 120;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.set(x0 + x, y0 + y, photo.at(x * photo.width / w, y * photo.height / h));
        return out;
    }();
    return picture;
}

Image renderUnder(const host::HostState* state, float key, bool srgbOutput) {
    setenv("DUVOD_FIXED_DT", "0.02", 1); // the same frames in every run
    EffectHarness fx;
    if (state) fx.setHostState({state->leave, state->clear});
    const uint32_t format = srgbOutput ? GL_SRGB8_ALPHA8 : 0;
    if (!fx.start(kW, kH, format) || !fx.setInput(scene())) return {};
    fx.set("Subject Key", key);
    fx.set("Word Gaps", 0.0f);
    fx.set("Word Layer", 1.0f); // in front: the word is drawn whole
    if (!fx.render(kFrames)) return {};
    return fx.output();
}

/// The default-state run of a key and output format, made once.
const Image& reference(float key, bool srgbOutput) {
    static std::map<std::pair<float, bool>, Image> made;
    const auto at = made.find({key, srgbOutput});
    if (at != made.end()) return at->second;
    return made[{key, srgbOutput}] = renderUnder(nullptr, key, srgbOutput);
}

/// Pixels with any channel more than 1/255 apart.
size_t differingPixels(const Image& a, const Image& b) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 1) {
                ++count;
                break;
            }
    return count;
}

class HostStateTest : public ::testing::TestWithParam<float> {};

TEST_P(HostStateTest, SamePixelsAndStateBackWhateverTheHostLeaves) {
    ASSERT_FALSE(scene().rgba.empty()) << "the astronaut photograph is missing";
    const float key = GetParam();
    for (size_t s = 0; s < host::kHostStateCount; ++s) {
        const host::HostState& state = host::kHostStates[s];
        SCOPED_TRACE(state.name);
        const Image& expected = reference(key, state.srgbOutput);
        ASSERT_EQ(expected.rgba.size(), size_t(kW) * kH * 4);
        const Image got = renderUnder(&state, key, state.srgbOutput);
        ASSERT_EQ(got.rgba.size(), expected.rgba.size());
        const size_t differing = differingPixels(got, expected);
        std::printf("[          ] %-14s %-44s %6zu px differ\n",
                    key == kPersonKey ? "person key" : "bright subject", state.name, differing);
        EXPECT_EQ(differing, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, HostStateTest, ::testing::Values(kPersonKey, kBrightSubject),
                         [](const ::testing::TestParamInfo<float>& param) {
                             return param.param == kPersonKey ? "PersonKey" : "BrightSubject";
                         });

} // namespace
