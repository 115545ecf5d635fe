/*
 * Reads every pixel of a render target's colour attachment back into CPU memory as floats.
 */
#include "stage/TargetPixels.h"

#include "fx/gl/Gl.h"

namespace stage {

std::vector<float> readRgba(const fx::RenderTarget& target) {
    const int w = target.color.width, h = target.color.height;
    std::vector<float> rgba(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    // glReadPixels starts at the lower-left corner, so rows come out bottom first.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
    return rgba;
}

} // namespace stage
