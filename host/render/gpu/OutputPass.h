#pragma once
// The rendered frame's way to the encoder: a pass turns the plug-in's output
// (bottom row first, premultiplied, so over black) into Y'CbCr 4:2:0 for the
// encoder as NV12, its own layout (the Y plane, then Cb and Cr interleaved), top
// row first. Each fragment makes a 4 x 4 block, so a software rasteriser reads
// every pixel for luma and chroma at once and shades a sixteenth of the
// fragments. Plain record, explicit create/release.
#include "host/HostGl.h"
#include "host/render/media/YuvColour.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct OutputPass {
    static constexpr int kTargets = 6; // luma rows 4r to 4r + 3, chroma rows 2r and 2r + 1
    uint32_t program = 0;
    uint32_t vertexArray = 0;
    uint32_t targets = 0;     // w / 4 x h / 4 RGBA8, a layer each
    uint32_t framebuffer = 0; // draws into all of `targets` at once
    int32_t toYuvLocation = -1, offsetLocation = -1;
    int32_t width = 0, height = 0;

    /// True when the pass takes frames of w x h (both divisible by 4).
    static bool fits(int32_t w, int32_t h);
    /// Builds the pass for frames of w x h; false with a message. Leaves the GL bindings at
    /// their defaults.
    bool create(int32_t w, int32_t h, std::string& error);
    /// Converts `frame` with `colour` into the targets.
    bool draw(const host::HostFramebuffer& frame, const YuvColour& colour);
    /// Reads the targets into `out` (w * h * 3 / 2 bytes, NV12), whose buffer is reused.
    bool read(std::vector<uint8_t>& out);
    /// Both of the above.
    bool convert(const host::HostFramebuffer& frame, const YuvColour& colour,
                 std::vector<uint8_t>& out);
    void release();
};

} // namespace render
