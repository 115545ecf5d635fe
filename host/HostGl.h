#pragma once
// The GL objects a host owns around a plug-in: input textures and the output
// framebuffer. Plain records with explicit create/release.
#include <cstdint>
#include <vector>

namespace host {

/// Loads the harness's own GL entry points for the current context; false when any is missing.
bool loadHostGl();

struct HostTexture {
    uint32_t id = 0;
    int32_t width = 0, height = 0;                 // the used image
    int32_t hardwareWidth = 0, hardwareHeight = 0; // the allocated texture
    /// Uploads RGBA8 rows, bottom row first, into a texture of at least the image size.
    bool create(int32_t w, int32_t h, const uint8_t* rgba, int32_t hwWidth = 0,
                int32_t hwHeight = 0);
    void release();
};

struct HostFramebuffer {
    uint32_t framebuffer = 0;
    uint32_t color = 0;
    int32_t width = 0, height = 0;
    /// A framebuffer with one colour texture, GL_RGBA8 unless `internalFormat` says otherwise.
    bool create(int32_t w, int32_t h, uint32_t internalFormat = 0);
    void release();
    /// Clears to one colour; leaves the framebuffer bound.
    void clear(float r, float g, float b, float a);
    /// RGBA8 pixels, bottom row first.
    std::vector<uint8_t> readRgba8() const;
};

} // namespace host
