#pragma once
// The rendered frame's way to the encoder: a pass turns the plug-in's output
// (bottom row first, premultiplied, so over black) into Y'CbCr 4:2:0 planes laid
// out as the encoder reads them, Y then Cb then Cr, top row first, and reads
// them back in one go. Plain record, explicit create/release.
#include "host/HostGl.h"
#include "host/render/YuvColour.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct OutputPass {
    uint32_t program = 0;
    uint32_t vertexArray = 0;
    uint32_t planes = 0;      // one byte a texel: w wide, h * 3 / 2 rows, the planes in order
    uint32_t framebuffer = 0; // draws into `planes`
    int32_t toYuvLocation = -1, offsetLocation = -1;
    int32_t width = 0, height = 0;

    /// Builds the pass for frames of w x h (both even); false with a message. Leaves the GL
    /// bindings at their defaults.
    bool create(int32_t w, int32_t h, std::string& error);
    /// Converts `frame` with `colour` and reads the planes into `out` (w * h * 3 / 2 bytes).
    bool convert(const host::HostFramebuffer& frame, const YuvColour& colour,
                 std::vector<uint8_t>& out);
    void release();
};

} // namespace render
