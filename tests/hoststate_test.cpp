// Hosts leave GL in states of their own. For each such state, the plug-in draws the
// same pixels as for a host in GL's initial state, with the person key and with a pixel
// key, and after every call each piece of state reads back as the host left it (the
// harness compares the whole state table and every texture unit around each call).
// Every case runs a fresh instance, so first-use uploads (font atlas, net textures and
// weights, render targets) happen under the host's state too.
#include "support/EffectHarness.h"
#include "support/PngFile.h"

#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"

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

// GL names a host keeps bound while the plug-in runs, made by `leave`, deleted by `clear`.
struct HostObjects {
    GLuint buffer = 0, vertexArray = 0, textures[4] = {}, sampler = 0;
};
HostObjects gHost;

void leaveUnpackBuffer() {
    // Junk where the plug-in's pixels would be, if it read from the buffer.
    const std::vector<unsigned char> junk(1 << 16, 0xA5);
    glGenBuffers(1, &gHost.buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, gHost.buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
}
void clearUnpackBuffer() {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &gHost.buffer);
}

void leaveUnpackRows() {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
}
void leaveUnpackSkips() {
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
}
void leaveUnpackImages() {
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 5);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, 1);
}
void clearUnpackStore() {
    for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
                        GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
        glPixelStorei(name, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void leaveScissor() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(40, 30, 100, 60);
}
void clearScissor() {
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, kW, kH);
}

void leaveAdditiveBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}
void leaveBlending() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_ALPHA);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glBlendColor(0.25f, 0.5f, 0.75f, 0.5f);
}
void clearBlending() {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0, 0, 0, 0);
}

void leaveCullFront() {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
}
void leaveClockwiseFront() {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
}
void clearCulling() {
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
}

void leaveLines() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
void clearLines() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void leaveAlphaMasked() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}
void clearColorMask() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void leaveSrgbWrites() {
    glEnable(GL_FRAMEBUFFER_SRGB);
}
void clearSrgbWrites() {
    glDisable(GL_FRAMEBUFFER_SRGB);
}

void leaveAlignment8() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
}

void leaveVertexArray() {
    glGenVertexArrays(1, &gHost.vertexArray);
    glBindVertexArray(gHost.vertexArray);
}
void clearVertexArray() {
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &gHost.vertexArray);
}

void leaveActiveUnit() {
    glActiveTexture(GL_TEXTURE3);
}
void clearActiveUnit() {
    glActiveTexture(GL_TEXTURE0);
}

// The host's own textures on the units the passes use, and a sampler object (nearest,
// repeating) that would override the passes' filtering and wrapping.
void leaveUnitsAndSampler() {
    glGenTextures(4, gHost.textures);
    auto genSamplers =
        reinterpret_cast<PFNGLGENSAMPLERSPROC>(fx::lookupGlFunction("glGenSamplers"));
    auto samplerParameter =
        reinterpret_cast<PFNGLSAMPLERPARAMETERIPROC>(fx::lookupGlFunction("glSamplerParameteri"));
    genSamplers(1, &gHost.sampler);
    samplerParameter(gHost.sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    samplerParameter(gHost.sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    samplerParameter(gHost.sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    samplerParameter(gHost.sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    for (GLuint unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, gHost.textures[unit]);
        glBindSampler(unit, gHost.sampler);
    }
    glActiveTexture(GL_TEXTURE1);
}
void clearUnitsAndSampler() {
    for (GLuint unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(4, gHost.textures);
    auto deleteSamplers =
        reinterpret_cast<PFNGLDELETESAMPLERSPROC>(fx::lookupGlFunction("glDeleteSamplers"));
    deleteSamplers(1, &gHost.sampler);
}

void leaveDepthTest() {
    glEnable(GL_DEPTH_TEST); // the host framebuffer has no depth buffer
    glDepthFunc(GL_NEVER);
}
void clearDepthTest() {
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

struct HostState {
    const char* name;
    void (*leave)();
    void (*clear)();
    bool srgbOutput = false; // the host framebuffer stores sRGB
};

const HostState kStates[] = {
    {"unpack buffer bound", leaveUnpackBuffer, clearUnpackBuffer},
    {"unpack row length 7", leaveUnpackRows, clearUnpackStore},
    {"unpack skip pixels 3, rows 2", leaveUnpackSkips, clearUnpackStore},
    {"unpack image height 5, skip images 1", leaveUnpackImages, clearUnpackStore},
    {"scissor test on", leaveScissor, clearScissor},
    {"blending on, additive", leaveAdditiveBlending, clearBlending},
    {"blending on, own function, equation, colour", leaveBlending, clearBlending},
    {"front faces culled", leaveCullFront, clearCulling},
    {"clockwise front faces, back culled", leaveClockwiseFront, clearCulling},
    {"polygon mode line", leaveLines, clearLines},
    {"alpha writes masked", leaveAlphaMasked, clearColorMask},
    {"sRGB framebuffer, GL_FRAMEBUFFER_SRGB on", leaveSrgbWrites, clearSrgbWrites, true},
    // Fine before the bracket owned them too; they stay so.
    {"unpack alignment 8", leaveAlignment8, clearUnpackStore},
    {"a host vertex array bound", leaveVertexArray, clearVertexArray},
    {"another active texture unit", leaveActiveUnit, clearActiveUnit},
    {"host textures and a sampler on units 0-3", leaveUnitsAndSampler, clearUnitsAndSampler},
    {"depth test on without a depth buffer", leaveDepthTest, clearDepthTest},
};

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

Image renderUnder(const HostState* state, float key, bool srgbOutput) {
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
    for (const HostState& state : kStates) {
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
