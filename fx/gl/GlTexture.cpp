/*
 * Creates and deletes 2D textures and estimates the memory their level 0 holds. create saves the
 * active unit and unit 0's 2D binding, then uploads level 0 under a ScopedUnpackState with
 * alignment 1. It sets filtering and wrapping, optionally with mipmaps, restores the binding and
 * unit, and reports failure through one glGetError. With null pixels the transfer format and type
 * come from pixelTransferFor.
 */
#include "fx/gl/GlTexture.h"

#include "fx/gl/Gl.h"
#include "fx/gl/GlStateItems.h"

namespace fx {

// Unlisted internal formats fall back to RGBA unsigned bytes. Both 16- and 32-bit float formats
// take GL_FLOAT.
PixelTransfer pixelTransferFor(uint32_t internalFormat) {
    switch (internalFormat) {
    case GL_R8:
        return {GL_RED, GL_UNSIGNED_BYTE};
    case GL_RG8:
        return {GL_RG, GL_UNSIGNED_BYTE};
    case GL_R16F:
    case GL_R32F:
        return {GL_RED, GL_FLOAT};
    case GL_RG16F:
    case GL_RG32F:
        return {GL_RG, GL_FLOAT};
    case GL_RGBA16F:
    case GL_RGBA32F:
        return {GL_RGBA, GL_FLOAT};
    default:
        return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// Only level 0 is counted, so mipmaps are not included. The size_t casts come before the multiply.
// Example: 256 × 128 GL_RGBA16F gives 8 × 256 × 128 = 262144 bytes.
size_t textureBytes(const GlTexture& texture) {
    size_t texel = 4;
    switch (texture.internalFormat) {
    case GL_R8:
        texel = 1;
        break;
    case GL_R16F:
    case GL_RG8:
        texel = 2;
        break;
    case GL_R32F:
    case GL_RG16F:
        texel = 4;
        break;
    case GL_RGBA16F:
    case GL_RG32F:
        texel = 8;
        break;
    case GL_RGBA32F:
        texel = 16;
        break;
    default:
        break;
    }
    return texel * size_t(texture.width) * size_t(texture.height);
}

namespace {

// Rows of any width upload tightly packed (alignment 1), from client memory, whatever
// unpack state the host left; its state is back after the call.
void uploadLevel0(int width, int height, uint32_t internalFormat, const void* pixels,
                  uint32_t format, uint32_t type) {
    // The guard is destroyed when this function returns, right after glTexImage2D.
    const ScopedUnpackState unpack(1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format,
                 type, pixels);
}

// Mipmaps are generated from the level just uploaded, so this must follow uploadLevel0 with the
// texture still bound. With mipmaps the min filter is trilinear whatever filter says.
void setSampling(uint32_t filter, uint32_t wrap, bool mipmaps) {
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    const GLint minFilter = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : static_cast<GLint>(filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
}

} // namespace

bool GlTexture::create(int newWidth, int newHeight, uint32_t newInternalFormat, uint32_t filter,
                       uint32_t wrap, const void* pixels, uint32_t format, uint32_t type,
                       bool mipmaps) {
    // Releasing first drops any earlier texture, even when the size check then fails.
    release();
    if (newWidth <= 0 || newHeight <= 0) return false;

    // The active unit is read before switching to unit 0, so it can be restored at the end.
    GLint savedUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
    glActiveTexture(GL_TEXTURE0);
    // This binding is read after the switch, so it is unit 0's 2D binding, the one the upload
    // replaces.
    GLint savedTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);

    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    glBindTexture(GL_TEXTURE_2D, id);
    if (!pixels) {
        // With no pixels, the caller's format and type are ignored.
        const PixelTransfer implied = pixelTransferFor(newInternalFormat);
        format = implied.format;
        type = implied.type;
    }
    uploadLevel0(newWidth, newHeight, newInternalFormat, pixels, format, type);
    setSampling(filter, wrap, mipmaps);

    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
    glActiveTexture(static_cast<GLenum>(savedUnit));

    // The fields are filled even when GL reported an error, so the record describes the name it
    // holds.
    width = newWidth;
    height = newHeight;
    internalFormat = newInternalFormat;
    // Deliberately not cleared beforehand: an error pending from earlier GL use fails too.
    return glGetError() == GL_NO_ERROR;
}

void GlTexture::release() {
    if (id != 0) {
        GLuint name = id;
        glDeleteTextures(1, &name);
    }
    id = 0;
    width = 0;
    height = 0;
    internalFormat = 0;
}

} // namespace fx
