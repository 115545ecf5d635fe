/*
 * Lists GL states that hosts may leave set around a plug-in call, each as a pair of functions: one
 * sets the state and the other returns it to GL's initial values. A test calls leave before a
 * plug-in call and clear after it, in that order, because several clear functions delete the names
 * that their leave stored in the file-wide gHost record. Several entries share one clear function;
 * clearUnpackStore resets every unpack store setting at once. The count is derived from the
 * table's size, so entries can be added without updating it.
 */
#include "host/HostStates.h"

#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"

#include <vector>

namespace host {
namespace {

// GL names a host keeps bound while the plug-in runs, made by `leave`, deleted by `clear`.
struct HostObjects {
    // Each leave overwrites the names it generates here, so it must not run twice without its
    // clear in between.
    GLuint buffer = 0, vertexArray = 0, textures[4] = {}, sampler = 0;
};
HostObjects gHost;

void leaveUnpackBuffer() {
    // Junk where the plug-in's pixels would be, if it read from the buffer.
    const std::vector<unsigned char> junk(1 << 16, 0xA5);
    // While a buffer is bound to GL_PIXEL_UNPACK_BUFFER, a texture upload treats its data pointer
    // as an offset into that buffer.
    glGenBuffers(1, &gHost.buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, gHost.buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
}
void clearUnpackBuffer() {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &gHost.buffer);
}

void leaveUnpackRows() {
    // Rows are then 7 pixels apart whatever the upload's width, so an upload that does not reset
    // this reads skewed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
}
void leaveUnpackSkips() {
    // The upload then starts 3 pixels into the row and 2 rows down from the data pointer.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
}
void leaveUnpackImages() {
    // These two settings offset 3D uploads, checking that a plug-in resets them as well.
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 5);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, 1);
}
void clearUnpackStore() {
    // Setting all five to 0 and alignment to 4 restores the initial values, so this one function
    // serves every unpack entry, alignment 8 included.
    for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
                        GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
        glPixelStorei(name, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void leaveScissor() {
    glEnable(GL_SCISSOR_TEST);
    // Box at 40,30 of size 100x60: drawing or clearing with the test on changes only pixels inside
    // it.
    glScissor(40, 30, 100, 60);
}
void clearScissor() {
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0x7fff, 0x7fff); // any box: only a host's own test would use it
}

void leaveAdditiveBlending() {
    glEnable(GL_BLEND);
    // ONE, ONE adds the plug-in's output onto what the framebuffer already holds.
    glBlendFunc(GL_ONE, GL_ONE);
}
void leaveBlending() {
    glEnable(GL_BLEND);
    // Colour and alpha get different factors and equations, plus a constant colour, so resetting
    // only glBlendFunc or only the equation still leaves state behind.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_ALPHA);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glBlendColor(0.25f, 0.5f, 0.75f, 0.5f);
}
void clearBlending() {
    glDisable(GL_BLEND);
    // GL_ONE, GL_ZERO with GL_FUNC_ADD is the initial pass-through setting; this one clear serves
    // both blending entries.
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
    // Clockwise front faces with the initial back culling make counter-clockwise triangles back
    // faces, so they are dropped.
    glFrontFace(GL_CW);
}
void clearCulling() {
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
}

void leaveLines() {
    // Line mode draws only the edges of triangles.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
void clearLines() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void leaveAlphaMasked() {
    // With alpha masked, draws and clears leave the framebuffer's alpha unchanged.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}
void clearColorMask() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void leaveSrgbWrites() {
    // Conversion on write applies only when the framebuffer's format is sRGB, which the entry's
    // srgbOutput flag requests.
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
    // With unit 3 active, a plug-in that binds a texture without choosing a unit binds it on unit
    // 3.
    glActiveTexture(GL_TEXTURE3);
}
void clearActiveUnit() {
    glActiveTexture(GL_TEXTURE0);
}

// The host's own textures on the units the passes use, and a sampler object (nearest,
// repeating) that would override the passes' filtering and wrapping.
void leaveUnitsAndSampler() {
    glGenTextures(4, gHost.textures);
    // The sampler functions are looked up by name each time they are needed.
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
        // A bound sampler object takes precedence over the texture's own filter and wrap
        // parameters on that unit.
        glBindSampler(unit, gHost.sampler);
    }
    // Ends with unit 1 active, another state the plug-in must not rely on.
    glActiveTexture(GL_TEXTURE1);
}
void clearUnitsAndSampler() {
    for (GLuint unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    // Unit 0 is made active again, its initial value.
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(4, gHost.textures);
    auto deleteSamplers =
        reinterpret_cast<PFNGLDELETESAMPLERSPROC>(fx::lookupGlFunction("glDeleteSamplers"));
    deleteSamplers(1, &gHost.sampler);
}

void leaveDepthTest() {
    glEnable(GL_DEPTH_TEST); // the host framebuffer has no depth buffer
    // GL_NEVER would fail every fragment, but with no depth buffer GL treats the depth test as
    // passing, so pixels should not change.
    glDepthFunc(GL_NEVER);
}
void clearDepthTest() {
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

} // namespace

// srgbOutput stays false for every entry but the sRGB one, which tells a test to build its
// framebuffer with an sRGB format.
const HostState kHostStates[] = {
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
const size_t kHostStateCount = sizeof kHostStates / sizeof kHostStates[0];

} // namespace host
