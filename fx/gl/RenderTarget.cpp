/*
 * Builds render targets whose only colour attachment is a GlTexture. Each is created, checked for
 * completeness and cleared while the caller's draw and read framebuffer bindings are kept.
 * bindTarget then points both bindings at a target, with a viewport covering its texture.
 */
#include "fx/gl/RenderTarget.h"

#include "fx/gl/Gl.h"
#include "fx/gl/FrameBracket.h"

namespace fx {

namespace {

// Binding GL_FRAMEBUFFER replaces both the draw and the read binding; both go back.
struct SavedFramebuffers {
    GLint draw = 0;
    GLint read = 0;

    // The constructor captures both bindings, and rebind writes them back on their separate
    // targets.
    SavedFramebuffers() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    }
    void rebind() const {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    }
};

} // namespace

bool RenderTarget::create(int width, int height, uint32_t internalFormat, uint32_t filter,
                          uint32_t wrap) {
    release();
    if (width <= 0 || height <= 0) return false;
    // The texture is created without pixels, so its contents are undefined until the clear below.
    // Releasing on failure deletes any name create recorded.
    if (!color.create(width, height, internalFormat, filter, wrap, nullptr, 0, 0, false)) {
        color.release();
        return false;
    }

    // Saved before the first framebuffer bind, so every exit below can restore the caller's
    // bindings.
    const SavedFramebuffers saved;
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    framebuffer = name;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.id, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The bindings go back before release deletes the incomplete framebuffer.
        saved.rebind();
        release();
        return false;
    }
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Clears attachment 0 of the newly bound framebuffer to transparent black.
    glClearBufferfv(GL_COLOR, 0, zero);
    saved.rebind();
    return true;
}

bool RenderTarget::ensure(int width, int height, uint32_t internalFormat, uint32_t filter,
                          uint32_t wrap) {
    // Filter and wrap are not compared, so changing only those keeps the old target.
    if (framebuffer != 0 && color.width == width && color.height == height &&
        color.internalFormat == internalFormat) {
        return false;
    }
    // create's result is dropped, so the caller learns of a failure from framebuffer being 0.
    create(width, height, internalFormat, filter, wrap);
    return true;
}

void RenderTarget::release() {
    if (framebuffer != 0) {
        GLuint name = framebuffer;
        glDeleteFramebuffers(1, &name);
    }
    framebuffer = 0;
    color.release();
}

// Binds both draw and read and sets a viewport covering the whole colour texture. Nothing previous
// is saved here.
void FrameBracket::bindTarget(const RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.color.width, target.color.height);
}

} // namespace fx
