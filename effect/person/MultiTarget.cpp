/*
 * Builds and frees a framebuffer whose same-format colour textures are all drawn to at once.
 * create always begins with release, so a reused record frees its old objects first. Any failure
 * ends in release, leaving every field zero. count is raised as each texture is made, and that
 * count is what release walks.
 */
#include "effect/person/MultiTarget.h"

#include "fx/gl/Gl.h"

namespace blazonet::person {

bool MultiTarget::create(int width, int height, int colorCount, uint32_t internalFormat) {
    release();
    if (width <= 0 || height <= 0 || colorCount <= 0 || colorCount > kMaxColors) return false;
    for (int i = 0; i < colorCount; ++i) {
        count = i + 1; // so release() finds a half-made texture
        if (!colors[i].create(width, height, internalFormat, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr,
                              0, 0, false)) {
            release();
            return false;
        }
    }

    // The draw and read bindings are saved separately because they may differ, and are restored
    // once the status check is done.
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    framebuffer = name;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLenum buffers[kMaxColors] = {};
    for (int i = 0; i < count; ++i) {
        buffers[i] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, colors[i].id, 0);
    }
    // Every attachment is listed as a draw buffer, so fragment outputs 0..count−1 land in
    // colors[0..count−1].
    glDrawBuffers(count, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    // The caller's bindings are already restored, so releasing here deletes a framebuffer that is
    // no longer bound.
    if (!complete) release();
    return complete;
}

void MultiTarget::release() {
    if (framebuffer != 0) {
        GLuint name = framebuffer;
        glDeleteFramebuffers(1, &name);
    }
    framebuffer = 0;
    for (int i = 0; i < count; ++i)
        colors[i].release();
    count = 0;
}

} // namespace blazonet::person
