#pragma once
// The rendered frame's way to the encoder: a pass turns the plug-in's output
// (bottom row first, premultiplied, so over black) into Y'CbCr 4:2:0 laid out as
// NV12, the encoder's own layout (the Y plane, then Cb and Cr interleaved), top
// row first, four bytes a texel so the software rasteriser shades a quarter of
// the fragments, and reads it back in one go. Plain record, explicit create/release.
#include "host/HostGl.h"
#include "host/render/YuvColour.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct OutputPass {
    uint32_t program = 0;
    uint32_t vertexArray = 0;
    uint32_t planes = 0;      // four bytes a texel: w / 4 wide (rounded up), h * 3 / 2 rows
    uint32_t framebuffer = 0; // draws into `planes`
    int32_t toYuvLocation = -1, offsetLocation = -1;
    int32_t width = 0, height = 0;

    /// Builds the pass for frames of w x h (both even); false with a message. Leaves the GL
    /// bindings at their defaults.
    bool create(int32_t w, int32_t h, std::string& error);
    /// Converts `frame` with `colour` into the planes texture.
    bool draw(const host::HostFramebuffer& frame, const YuvColour& colour);
    /// Reads the planes into `out` (w * h * 3 / 2 bytes, NV12).
    bool read(std::vector<uint8_t>& out);
    /// Both of the above.
    bool convert(const host::HostFramebuffer& frame, const YuvColour& colour,
                 std::vector<uint8_t>& out);
    int32_t texelsAcross() const { return (width + 3) / 4; }
    void release();
};

} // namespace render
