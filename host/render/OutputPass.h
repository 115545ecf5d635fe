#pragma once
// The rendered frame's way to the encoder: a pass turns the plug-in's output
// (bottom row first, premultiplied, so over black) into Y'CbCr 4:2:0 for the
// encoder as NV12, its own layout (the Y plane, then Cb and Cr interleaved), top
// row first. Four bytes a texel, so a software rasteriser shades a quarter of
// the fragments: four luma pixels, or one chroma sample on two rows (spread into
// NV12 rows on the way out). Plain record, explicit create/release.
#include "host/HostGl.h"
#include "host/render/YuvColour.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct OutputPass {
    uint32_t program = 0;
    uint32_t vertexArray = 0;
    uint32_t planes = 0;      // w / 2 texels across: h rows of luma, then chroma row pairs
    uint32_t framebuffer = 0; // draws into `planes`
    int32_t toYuvLocation = -1, offsetLocation = -1;
    int32_t width = 0, height = 0;

    /// Builds the pass for frames of w x h (both even); false with a message. Leaves the GL
    /// bindings at their defaults.
    bool create(int32_t w, int32_t h, std::string& error);
    /// Converts `frame` with `colour` into the planes texture.
    bool draw(const host::HostFramebuffer& frame, const YuvColour& colour);
    /// Reads the planes into `out` (w * h * 3 / 2 bytes, NV12); buffers are reused.
    bool read(std::vector<uint8_t>& out);
    /// Both of the above.
    bool convert(const host::HostFramebuffer& frame, const YuvColour& colour,
                 std::vector<uint8_t>& out);
    int32_t lumaTexelsAcross() const { return (width + 3) / 4; }
    int32_t chromaTexelRows() const { return (height / 2 + 1) / 2; }
    std::vector<uint8_t> chromaPairs; // chroma as read back, two rows a texel
    void release();
};

/// Spreads chroma read back as texels of (Cb, Cr of row 2r, Cb, Cr of row 2r + 1), w / 2 a
/// row, into the interleaved chroma rows of NV12 (w bytes each, h / 2 rows).
void spreadChromaPairs(const uint8_t* pairs, int32_t w, int32_t h, uint8_t* nv12Chroma);

} // namespace render
