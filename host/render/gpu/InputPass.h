#pragma once
// The input frame's way onto the GPU: ffmpeg's rows (top first, straight alpha)
// go up as they are, through a pixel buffer, and a small pass turns them into
// the plug-in's input texture (bottom row first, premultiplied) with the same
// integer rounding as render::premultiply. Opaque video comes up as Y'CbCr 4:2:0
// (NV12) instead: two passes at chroma size bring chroma across and down, each
// fragment making the two pixels a sample covers, and the pass that writes the
// input turns it into RGB with the clip's matrix and range, luma straight from
// its plane: two reads a pixel where the filter has eight taps. Plain record, explicit
// create/release.
#include "host/HostGl.h"
#include "host/render/media/YuvColour.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace render {

struct InputPass {
    uint32_t program = 0;
    uint32_t vertexArray = 0;
    uint32_t framebuffer = 0;           // draws into the plug-in's input texture
    uint32_t staging = 0;               // the frame as it arrives
    uint32_t unpackBuffers[2] = {0, 0}; // pixel buffers, used in turn
    int32_t multiplyLocation = -1;
    uint32_t yuvProgram = 0, chromaProgram = 0, downProgram = 0;
    uint32_t planes[2] = {0, 0}; // Y, and Cb with Cr, as they arrive
    uint32_t across = 0; // Cb and Cr brought to full width (two columns a texel), half height
    uint32_t acrossFramebuffer = 0;
    uint32_t down = 0; // then down: two layers (upper and lower luma row) at chroma size
    uint32_t downFramebuffer = 0;
    int32_t toRgbLocation = -1, offsetLocation = -1;
    int32_t width = 0, height = 0;
    int next = 0;

    /// Builds the pass for frames of w x h and (re)creates `input` at that size; false with a
    /// message. Leaves the GL bindings at their defaults.
    bool create(int32_t w, int32_t h, host::HostTexture& input, std::string& error);
    /// Uploads one frame of RGBA rows (top row first) into the staging texture.
    bool uploadRgba(const uint8_t* rgba);
    /// Draws the staged frame into `input`, multiplied by alpha unless `premultiplied`.
    bool convertRgba(bool premultiplied, const host::HostTexture& input);
    /// Both of the above.
    bool draw(const uint8_t* rgba, bool premultiplied, const host::HostTexture& input);
    /// Uploads one frame of Y'CbCr 4:2:0 as NV12 (top row first, even size).
    bool uploadNv12(const uint8_t* planes);
    /// Draws the uploaded planes into `input` as opaque RGB.
    bool convertNv12(const YuvColour& colour, const host::HostTexture& input);
    /// Both of the above.
    bool drawNv12(const uint8_t* planes, const YuvColour& colour, const host::HostTexture& input);
    void release();
};

} // namespace render
