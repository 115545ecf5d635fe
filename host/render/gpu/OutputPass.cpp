#include "host/render/gpu/OutputPass.h"

#include "fx/gl/Gl.h"
#include "host/render/gpu/ColourProgram.h"

namespace render {
namespace {

// One fragment makes a 4 x 4 block of pixels: its four luma rows, four bytes each, and the
// block's two chroma rows, each two samples' Cb and Cr as NV12 holds them, into six targets
// of a quarter the frame's size, read back straight into NV12 rows. The block's chroma needs
// ten luma rows, its luma four of them. Chroma is brought to half size as ffmpeg's scaler
// does it when it takes RGBA to 4:2:0: the mean of each pair across, then bicubic (its
// coefficient -0.6) down over eight rows, the sample centred on its pair of rows. The frame's
// rows run bottom first.
const char* const kFragment = R"(#version 410 core
uniform sampler2D frame;
uniform mat3 toYuv;
uniform vec3 offset;
layout(location = 0) out vec4 luma[4];
layout(location = 4) out vec4 chroma[2];

const float kDown[8] = float[](-0.0140625, -0.0421875, 0.1203125, 0.4359375, 0.4359375,
                               0.1203125, -0.0421875, -0.0140625);

vec4 code(vec4 value) {
    return clamp(floor(value + 0.5), 0.0, 255.0) / 255.0;
}

void main() {
    ivec2 size = textureSize(frame, 0);
    ivec2 at = 4 * ivec2(gl_FragCoord.xy);
    vec3 lumaWeights = vec3(toYuv[0].x, toYuv[1].x, toYuv[2].x);
    vec3 upper[2] = vec3[](vec3(0.0), vec3(0.0)), lower[2] = vec3[](vec3(0.0), vec3(0.0));
    for (int k = 0; k < 10; ++k) {
        int row = size.y - 1 - clamp(at.y + k - 3, 0, size.y - 1);
        vec3 p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = texelFetch(frame, ivec2(at.x + i, row), 0).rgb;
        if (k >= 3 && k < 7)
            luma[k - 3] = code(vec4(dot(lumaWeights, p[0]), dot(lumaWeights, p[1]),
                                    dot(lumaWeights, p[2]), dot(lumaWeights, p[3])) + offset.x);
        for (int s = 0; s < 2; ++s) {
            vec3 mean = 0.5 * (p[2 * s] + p[2 * s + 1]);
            if (k < 8) upper[s] += kDown[k] * mean;
            if (k >= 2) lower[s] += kDown[k - 2] * mean;
        }
    }
    chroma[0] = code(vec4((toYuv * upper[0]).yz, (toYuv * upper[1]).yz) + offset.yzyz);
    chroma[1] = code(vec4((toYuv * lower[0]).yz, (toYuv * lower[1]).yz) + offset.yzyz);
}
)";

bool link(OutputPass& pass, std::string& error) {
    pass.program = linkColourProgram("output", kFragment, error);
    if (!pass.program) return false;
    pass.toYuvLocation = glGetUniformLocation(pass.program, "toYuv");
    pass.offsetLocation = glGetUniformLocation(pass.program, "offset");
    glUseProgram(pass.program);
    glUniform1i(glGetUniformLocation(pass.program, "frame"), 0);
    glUseProgram(0);
    return true;
}

} // namespace

bool OutputPass::fits(int32_t w, int32_t h) {
    return w > 0 && h > 0 && w % 4 == 0 && h % 4 == 0;
}

bool OutputPass::create(int32_t w, int32_t h, std::string& error) {
    release();
    width = w;
    height = h;
    if (!fits(w, h)) {
        error = "the output pass needs a width and height divisible by 4";
        return false;
    }
    if (!link(*this, error)) return false;
    glGenVertexArrays(1, &vertexArray);
    GLuint name = 0;
    glGenTextures(1, &name);
    targets = name;
    glBindTexture(GL_TEXTURE_2D_ARRAY, targets);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, w / 4, h / 4, kTargets, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLenum buffers[kTargets];
    for (int i = 0; i < kTargets; ++i) {
        buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, buffers[i], targets, 0, i);
    }
    glDrawBuffers(kTargets, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        error = "cannot set up the output pass";
        return false;
    }
    return true;
}

bool OutputPass::draw(const host::HostFramebuffer& frame, const YuvColour& colour) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width / 4, height / 4);
    const ColourMap map = rgbToYuv(colour);
    const std::array<float, 3> offset = yuvCodeOffset(colour);
    glUseProgram(program);
    glUniformMatrix3fv(toYuvLocation, 1, GL_FALSE, map.m.data());
    glUniform3fv(offsetLocation, 1, offset.data());
    glBindTexture(GL_TEXTURE_2D, frame.color);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return glGetError() == GL_NO_ERROR;
}

bool OutputPass::read(std::vector<uint8_t>& out) {
    const size_t w = size_t(width), lumaBytes = w * size_t(height);
    out.resize(lumaBytes * 3 / 2);
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Target i holds every fourth luma row (from row i), or every other chroma row: a row
    // length of four (or two) rows puts each where NV12 has it.
    for (int i = 0; i < kTargets; ++i) {
        const bool luma = i < 4;
        glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + i));
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(luma ? w : w / 2));
        uint8_t* first = luma ? &out[size_t(i) * w] : &out[lumaBytes + size_t(i - 4) * w];
        glReadPixels(0, 0, width / 4, height / 4, GL_RGBA, GL_UNSIGNED_BYTE, first);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    return glGetError() == GL_NO_ERROR;
}

bool OutputPass::convert(const host::HostFramebuffer& frame, const YuvColour& colour,
                         std::vector<uint8_t>& out) {
    return draw(frame, colour) && read(out);
}

void OutputPass::release() {
    if (program) glDeleteProgram(program);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (targets) glDeleteTextures(1, &targets);
    *this = OutputPass{};
}

} // namespace render
