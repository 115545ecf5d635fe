/*
 * Creates and frees the GL objects a test host owns: input textures that hold an image inside a
 * possibly larger allocation, and a framebuffer with one colour texture that a plug-in draws into
 * and that is read back as RGBA8. Each create first releases what the record held, so calling
 * create twice does not leak. Release resets every field to zero, so a released record reads as
 * empty.
 */
#include "host/HostGl.h"

#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"

#include <cstddef>

namespace host {

bool loadHostGl() {
    // loadGlFunctions reports success as zero; any other value gives false.
    return fx::loadGlFunctions() == 0;
}

bool HostTexture::create(int32_t w, int32_t h, const uint8_t* rgba, int32_t hwWidth,
                         int32_t hwHeight) {
    release();
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    // The allocation is never smaller than the image: w 300 with hwWidth 512 gives 512, while
    // hwWidth 0 (the default) gives 300.
    hardwareWidth = hwWidth > w ? hwWidth : w;
    hardwareHeight = hwHeight > h ? hwHeight : h;
    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // Allocates the full hardware size with no data, then uploads only the w-by-h image at the
    // origin, so the rest of a larger texture stays undefined.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hardwareWidth, hardwareHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Any pending GL error, including one raised before this call, makes this false, and the
    // texture is kept in that case.
    return glGetError() == GL_NO_ERROR;
}

void HostTexture::release() {
    // The whole record is reset afterwards, so a second release deletes nothing.
    if (id) {
        GLuint name = id;
        glDeleteTextures(1, &name);
    }
    *this = HostTexture{};
}

bool HostFramebuffer::create(int32_t w, int32_t h, uint32_t internalFormat) {
    release();
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // internalFormat 0 selects GL_RGBA8; with no mipmaps, the nearest filters below keep the
    // texture complete for sampling.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat ? GLint(internalFormat) : GL_RGBA8, w, h, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    color = tex;
    framebuffer = fbo;
    // The check runs while the new framebuffer is bound; on success it stays bound, and on failure
    // release unbinds it and deletes both objects.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) release();
    return complete;
}

void HostFramebuffer::release() {
    if (framebuffer) {
        GLuint name = framebuffer;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &name);
    }
    if (color) {
        GLuint name = color;
        glDeleteTextures(1, &name);
    }
    *this = HostFramebuffer{};
}

void HostFramebuffer::clear(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const float c[4] = {r, g, b, a};
    // Only colour attachment 0 is cleared, and the scissor test and colour mask still apply to
    // glClearBufferfv.
    glClearBufferfv(GL_COLOR, 0, c);
}

std::vector<uint8_t> HostFramebuffer::readRgba8() const {
    std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    // A record with width or height 0 returns an empty vector without touching GL.
    if (pixels.empty()) return pixels;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Alignment 1 packs rows tightly to match the vector size; afterwards it is set to 4, GL's
    // initial value.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Only the read binding is restored; the draw binding is left as it was.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

} // namespace host
