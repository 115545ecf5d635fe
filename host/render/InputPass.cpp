/*
 * Moves each decoded RGBA8 frame into the plug-in's input texture on the GPU. The bytes travel
 * through one of two pixel-unpack buffers into a staging texture, and a full-screen triangle then
 * draws them into the input texture, flipping the rows and premultiplying when the frame has
 * straight alpha. create builds the program, staging texture, buffers and framebuffer, and gives
 * the host texture fresh unfilled storage of the same size. draw needs a successful create on the
 * current context, and it restores the viewport and framebuffer bindings it changes.
 */
#include "host/render/InputPass.h"

#include "fx/gl/Gl.h"

#include <cstring>
#include <string>

namespace render {
namespace {

// Draws one triangle from gl_VertexID alone, with no vertex data. Ids 0, 1 and 2 give corners
// (0,0), (2,0) and (0,2), which map to (-1,-1), (3,-1) and (-1,3) in clip space and so cover the
// whole viewport.
const char* const kVertex = R"(#version 410 core
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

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

// Returns the shader name. On failure it returns 0, puts up to 1023 characters of the info log in
// error and deletes the shader.
uint32_t compile(GLenum stage, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("the input pass does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

// The fragment stage is compiled only when the vertex stage compiled. Both shaders are deleted
// once linked. If linking fails, pass.program stays set, so a later release still deletes it.
bool link(InputPass& pass, std::string& error) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex, error);
    const GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, kFragment, error) : 0;
    if (!fragment) {
        if (vertex) glDeleteShader(vertex);
        return false;
    }
    pass.program = glCreateProgram();
    glAttachShader(pass.program, vertex);
    glAttachShader(pass.program, fragment);
    glLinkProgram(pass.program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(pass.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "the input pass does not link";
        return false;
    }
    // The sampler is tied to texture unit 0 here, once. draw binds the staging texture without
    // choosing a unit, so the active unit has to be 0.
    pass.multiplyLocation = glGetUniformLocation(pass.program, "multiply");
    glUseProgram(pass.program);
    glUniform1i(glGetUniformLocation(pass.program, "frame"), 0);
    glUseProgram(0);
    return true;
}

// The plug-in's input texture, sampled as HostTexture::create sets it up, left unfilled.
void createInputTexture(host::HostTexture& input, int32_t w, int32_t h) {
    // Any texture already in input is released first. The hardware size is set equal to the image
    // size.
    input.release();
    GLuint name = 0;
    glGenTextures(1, &name);
    input.id = name;
    input.width = input.hardwareWidth = w;
    input.height = input.hardwareHeight = h;
    glBindTexture(GL_TEXTURE_2D, name);
    // A null data pointer only allocates storage; the pass fills it on every draw.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

bool InputPass::create(int32_t w, int32_t h, host::HostTexture& input, std::string& error) {
    // Releasing first means a second create starts from nothing.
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
    // The shader reads the staging texture only by texelFetch, one whole texel at a time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenBuffers(2, unpackBuffers);
    for (uint32_t buffer : unpackBuffers) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        // Each buffer holds a whole frame of w * h * 4 bytes, e.g. 8294400 bytes at 1920x1080.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_DRAW);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    createInputTexture(input, w, h);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The pass draws straight into the plug-in's input texture.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.id, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glGetError also catches a failure in any earlier step, such as a buffer allocation.
    if (!complete || glGetError() != GL_NO_ERROR) {
        error = "cannot set up the input pass";
        return false;
    }
    return true;
}

bool InputPass::draw(const uint8_t* rgba, bool premultiplied, const host::HostTexture& input) {
    // rgba must hold width * height * 4 bytes with the top row first; the shader turns the rows
    // over.
    const GLsizeiptr bytes = GLsizeiptr(width) * height * 4;
    // Two buffers in turn: the driver may still be reading the last frame from the other.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffers[next]);
    next = 1 - next;
    void* mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!mapped) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return false;
    }
    std::memcpy(mapped, rgba, size_t(bytes));
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    glBindTexture(GL_TEXTURE_2D, staging);
    // While an unpack buffer is bound, the null pointer means offset 0 in that buffer, so the
    // texture is filled from the bytes just copied in.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The caller's viewport and draw and read framebuffers are saved here and put back after the
    // draw, because binding GL_FRAMEBUFFER replaces both.
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The input texture and the staging texture have the same size from create, so every output
    // texel maps to exactly one frame texel.
    glViewport(0, 0, input.width, input.height);
    glUseProgram(program);
    // Only straight-alpha frames are multiplied; premultiplied frames are just flipped.
    glUniform1i(multiplyLocation, premultiplied ? 0 : 1);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return glGetError() == GL_NO_ERROR;
}

// Names that are 0 are skipped, and both buffers are deleted together. The final assignment resets
// every field, next included.
void InputPass::release() {
    if (program) glDeleteProgram(program);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (staging) glDeleteTextures(1, &staging);
    if (unpackBuffers[0]) glDeleteBuffers(2, unpackBuffers);
    *this = InputPass{};
}

} // namespace render
