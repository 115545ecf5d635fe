#include "host/render/gpu/InputPass.h"

#include "fx/gl/Gl.h"
#include "host/render/gpu/ColourProgram.h"

#include <cstring>
#include <string>

namespace render {
namespace {

// Row y of the output is row height-1-y of the frame; colour times alpha in 8-bit integers,
// rounded as (c * a + 127) / 255 like the CPU version.
const char* const kFragment = R"(#version 410 core
uniform sampler2D frame;
uniform bool multiply;
out vec4 colour;
void main() {
    ivec2 size = textureSize(frame, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 texel = texelFetch(frame, ivec2(at.x, size.y - 1 - at.y), 0);
    uvec4 v = uvec4(round(texel * 255.0));
    if (multiply && v.a != 255u) {
        // x / 255 without a division (exact for x below 65535), which llvmpipe does lane by lane.
        uvec3 x = v.rgb * v.a + 127u;
        v.rgb = (x + 1u + (x >> 8u)) >> 8u;
    }
    colour = vec4(v) / 255.0;
}
)";

// Chroma is brought to full size as ffmpeg's scaler does it for 4:2:0 (bicubic, its
// coefficient -0.6, samples centred on their 2 x 2 luma pixels), across first and then down,
// in float. At luma pixel i, sample i/2 is a quarter away, the next one toward i three quarters.
const char* const kChromaTaps = R"(
const vec4 kWeights = vec4(-0.084375, 0.871875, 0.240625, -0.028125);

// The four samples for pixel i (behind, own, toward, beyond), clamped to the plane.
ivec4 taps(int i, int last) {
    int toward = (i & 1) * 2 - 1;
    return clamp((i >> 1) + ivec4(-1, 0, 1, 2) * toward, 0, last);
}
)";

// Across, one texel per chroma sample: the two luma columns it covers share five samples,
// so one fragment makes both (Cb and Cr of the even column, then of the odd one).
const char* const kChromaAcross = R"(
uniform sampler2D cbcr;
out vec4 chroma;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    int last = textureSize(cbcr, 0).x - 1;
    vec2 s[5];
    for (int k = 0; k < 5; ++k)
        s[k] = texelFetch(cbcr, ivec2(clamp(at.x + k - 2, 0, last), at.y), 0).rg;
    // Behind, own, toward, beyond: toward the left for the even column, the right for the odd.
    vec2 even = kWeights.x * s[3] + kWeights.y * s[2] + kWeights.z * s[1] + kWeights.w * s[0];
    vec2 odd = kWeights.x * s[1] + kWeights.y * s[2] + kWeights.z * s[3] + kWeights.w * s[4];
    chroma = vec4(even, odd);
}
)";

// Down, one texel per chroma sample again: the two luma rows it covers share five of the
// across pass's rows, so one fragment makes both, the upper row into the first layer.
const char* const kChromaDown = R"(
uniform sampler2D across;
layout(location = 0) out vec4 upper;
layout(location = 1) out vec4 lower;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    int last = textureSize(across, 0).y - 1;
    vec4 s[5];
    for (int k = 0; k < 5; ++k)
        s[k] = texelFetch(across, ivec2(at.x, clamp(at.y + k - 2, 0, last)), 0);
    // Behind, own, toward, beyond: toward the row above for the upper row, below for the lower.
    upper = kWeights.x * s[3] + kWeights.y * s[2] + kWeights.z * s[1] + kWeights.w * s[0];
    lower = kWeights.x * s[1] + kWeights.y * s[2] + kWeights.z * s[3] + kWeights.w * s[4];
}
)";

// Into RGB, luma straight from its plane and chroma from its 2 x 2 block: row y of the output
// is row height-1-y of the frame.
const char* const kYuvFragment = R"(
uniform sampler2D luma;
uniform sampler2DArray chroma;
uniform mat3 toRgb;
uniform vec3 offset;
out vec4 colour;
void main() {
    ivec2 size = textureSize(luma, 0);
    ivec2 at = ivec2(int(gl_FragCoord.x), size.y - 1 - int(gl_FragCoord.y));
    vec4 both = texelFetch(chroma, ivec3(at >> 1, at.y & 1), 0);
    vec3 code = vec3(texelFetch(luma, at, 0).r, (at.x & 1) == 0 ? both.rg : both.ba);
    colour = vec4(clamp(toRgb * (code * 255.0 - offset), 0.0, 1.0), 1.0);
}
)";

bool link(InputPass& pass, std::string& error) {
    pass.program = linkColourProgram("input", kFragment, error);
    pass.chromaProgram =
        pass.program ? linkColourProgram("input", kChromaAcross, error, kChromaTaps) : 0;
    pass.downProgram =
        pass.chromaProgram ? linkColourProgram("input", kChromaDown, error, kChromaTaps) : 0;
    pass.yuvProgram = pass.downProgram ? linkColourProgram("input", kYuvFragment, error) : 0;
    if (!pass.yuvProgram) return false;
    glUseProgram(pass.downProgram);
    glUniform1i(glGetUniformLocation(pass.downProgram, "across"), 0);
    glUseProgram(pass.chromaProgram);
    glUniform1i(glGetUniformLocation(pass.chromaProgram, "cbcr"), 1);
    pass.multiplyLocation = glGetUniformLocation(pass.program, "multiply");
    glUseProgram(pass.program);
    glUniform1i(glGetUniformLocation(pass.program, "frame"), 0);
    pass.toRgbLocation = glGetUniformLocation(pass.yuvProgram, "toRgb");
    pass.offsetLocation = glGetUniformLocation(pass.yuvProgram, "offset");
    glUseProgram(pass.yuvProgram);
    glUniform1i(glGetUniformLocation(pass.yuvProgram, "luma"), 0);
    glUniform1i(glGetUniformLocation(pass.yuvProgram, "chroma"), 1);
    glUseProgram(0);
    return true;
}

// One plane of w x h texels of one or two bytes, read texel by texel, left unfilled.
uint32_t createPlane(int32_t w, int32_t h, bool twoBytes) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, twoBytes ? GL_RG8 : GL_R8, w, h, 0, twoBytes ? GL_RG : GL_RED,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Copies `bytes` into the next pixel buffer and leaves it bound; false when it cannot be mapped.
bool fillUnpackBuffer(InputPass& pass, const uint8_t* data, GLsizeiptr bytes) {
    // Two buffers in turn: the driver may still be reading the last frame from the other.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pass.unpackBuffers[pass.next]);
    pass.next = 1 - pass.next;
    void* mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!mapped) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return false;
    }
    std::memcpy(mapped, data, size_t(bytes));
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    return true;
}

// Draws the full-screen triangle with the program in use into `target` (w x h), restoring the
// framebuffers and viewport it found.
bool drawInto(const InputPass& pass, uint32_t target, int32_t w, int32_t h) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w, h);
    glBindVertexArray(pass.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return glGetError() == GL_NO_ERROR;
}

// A framebuffer drawing into `texture`; 0 when it is not complete.
uint32_t framebufferFor(uint32_t texture) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) return name;
    glDeleteFramebuffers(1, &name);
    return 0;
}

// A framebuffer drawing into the first `layers` layers of an array texture at once; 0 when it
// is not complete.
uint32_t framebufferForLayers(uint32_t texture, int layers) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    for (int i = 0; i < layers; ++i)
        glFramebufferTextureLayer(GL_FRAMEBUFFER, buffers[i], texture, 0, i);
    glDrawBuffers(layers, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) return name;
    glDeleteFramebuffers(1, &name);
    return 0;
}

// The plug-in's input texture, sampled as HostTexture::create sets it up, left unfilled.
void createInputTexture(host::HostTexture& input, int32_t w, int32_t h) {
    input.release();
    GLuint name = 0;
    glGenTextures(1, &name);
    input.id = name;
    input.width = input.hardwareWidth = w;
    input.height = input.hardwareHeight = h;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

bool InputPass::create(int32_t w, int32_t h, host::HostTexture& input, std::string& error) {
    release();
    width = w;
    height = h;
    if (!link(*this, error)) return false;
    glGenVertexArrays(1, &vertexArray);
    GLuint name = 0;
    glGenTextures(1, &name);
    staging = name;
    glBindTexture(GL_TEXTURE_2D, staging);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    planes[0] = createPlane(w, h, false);
    planes[1] = createPlane(w / 2, h / 2, true);
    glGenBuffers(2, unpackBuffers);
    for (uint32_t buffer : unpackBuffers) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_DRAW);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    createInputTexture(input, w, h);
    framebuffer = framebufferFor(input.id);
    // Chroma brought across to full width, still half height, in float: each texel holds two
    // columns' Cb and Cr.
    glGenTextures(1, &name);
    across = name;
    glBindTexture(GL_TEXTURE_2D, across);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w / 2, h / 2, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    acrossFramebuffer = framebufferFor(across);
    // Then down: a layer for the upper and one for the lower luma row of each sample.
    glGenTextures(1, &name);
    down = name;
    glBindTexture(GL_TEXTURE_2D_ARRAY, down);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA32F, w / 2, h / 2, 2, 0, GL_RGBA, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    downFramebuffer = framebufferForLayers(down, 2);
    if (!framebuffer || !acrossFramebuffer || !downFramebuffer || glGetError() != GL_NO_ERROR) {
        error = "cannot set up the input pass";
        return false;
    }
    return true;
}

bool InputPass::uploadRgba(const uint8_t* rgba) {
    if (!fillUnpackBuffer(*this, rgba, GLsizeiptr(width) * height * 4)) return false;
    glBindTexture(GL_TEXTURE_2D, staging);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

bool InputPass::convertRgba(bool premultiplied, const host::HostTexture& input) {
    glBindTexture(GL_TEXTURE_2D, staging);
    glUseProgram(program);
    glUniform1i(multiplyLocation, premultiplied ? 0 : 1);
    const bool ok = drawInto(*this, framebuffer, input.width, input.height);
    glBindTexture(GL_TEXTURE_2D, 0);
    return ok;
}

bool InputPass::draw(const uint8_t* rgba, bool premultiplied, const host::HostTexture& input) {
    return uploadRgba(rgba) && convertRgba(premultiplied, input);
}

bool InputPass::uploadNv12(const uint8_t* yuv) {
    const GLsizeiptr lumaBytes = GLsizeiptr(width) * height;
    if (!fillUnpackBuffer(*this, yuv, lumaBytes * 3 / 2)) return false;
    // Rows of an even width need not be 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, planes[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, planes[1]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width / 2, height / 2, GL_RG, GL_UNSIGNED_BYTE,
                    reinterpret_cast<const void*>(lumaBytes));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

bool InputPass::convertNv12(const YuvColour& colour, const host::HostTexture& input) {
    for (int p = 1; p >= 0; --p) {
        glActiveTexture(GLenum(GL_TEXTURE0 + p));
        glBindTexture(GL_TEXTURE_2D, planes[p]);
    }
    glUseProgram(chromaProgram);
    bool ok = drawInto(*this, acrossFramebuffer, width / 2, height / 2);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, across);
    glUseProgram(downProgram);
    ok = drawInto(*this, downFramebuffer, width / 2, height / 2) && ok;
    glBindTexture(GL_TEXTURE_2D, planes[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, down);
    const ColourMap map = yuvToRgb(colour);
    glUseProgram(yuvProgram);
    glUniformMatrix3fv(toRgbLocation, 1, GL_FALSE, map.m.data());
    glUniform3fv(offsetLocation, 1, map.offset.data());
    ok = drawInto(*this, framebuffer, input.width, input.height) && ok;
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    for (int p = 1; p >= 0; --p) {
        glActiveTexture(GLenum(GL_TEXTURE0 + p));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return ok;
}

bool InputPass::drawNv12(const uint8_t* yuv, const YuvColour& colour,
                         const host::HostTexture& input) {
    return uploadNv12(yuv) && convertNv12(colour, input);
}

void InputPass::release() {
    if (program) glDeleteProgram(program);
    if (yuvProgram) glDeleteProgram(yuvProgram);
    if (chromaProgram) glDeleteProgram(chromaProgram);
    if (downProgram) glDeleteProgram(downProgram);
    if (downFramebuffer) glDeleteFramebuffers(1, &downFramebuffer);
    if (down) glDeleteTextures(1, &down);
    if (acrossFramebuffer) glDeleteFramebuffers(1, &acrossFramebuffer);
    if (across) glDeleteTextures(1, &across);
    for (uint32_t plane : planes)
        if (plane) glDeleteTextures(1, &plane);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (staging) glDeleteTextures(1, &staging);
    if (unpackBuffers[0]) glDeleteBuffers(2, unpackBuffers);
    *this = InputPass{};
}

} // namespace render
