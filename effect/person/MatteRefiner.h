#pragma once
// Everything of the person matte but the net: the host input averaged down to a guide
// grid and to the net's input, and the net's low-resolution probability turned into a
// crisp, steady matte at output size (guided filter on the guide grid, coefficients
// applied to the full-resolution input, blended with the last frame).
//
// The draws run inside a frame bracket: textures are bound and blending turned off
// through it. Left for the bracket's end-of-frame restore: the framebuffer binding
// (one of ours), the viewport, the current program, the 2D textures of units 0..3
// with the last one bound active, this record's vertex array.
#include <cstddef>
#include <cstdint>

#include "effect/person/MattePrograms.h"
#include "effect/person/MatteSizing.h"
#include "effect/person/MultiTarget.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/RenderTarget.h"

namespace blazonet::person {

struct MatteRefiner {
    MattePrograms programs;
    uint32_t vertexArray = 0;
    PixelSize output;           // size the targets were made for
    PixelSize guide;            // guide grid
    PixelSize model;            // net input
    fx::RenderTarget guides[2]; // guide colour of this frame and of the last (RGBA16F)
    int guideNow = 0;
    fx::RenderTarget modelInput; // the net's input picture (RGBA8)
    fx::RenderTarget prob;       // on the guide grid: net probability, guide motion (RGBA8)
    MultiTarget stats;           // row means of the guided filter's products (4 × RGBA32F)
    fx::RenderTarget coeffs[2];  // a.rgb, b: solved, then box-averaged (RGBA32F)
    fx::RenderTarget mattes[2];  // this frame's matte and the last one (R16F)
    int matteNow = 0;
    bool hasHistory = false; // mattes[1 - matteNow] and guides[1 - guideNow] hold last frame

    /// Builds the programs and the vertex array; false (all released) on failure.
    bool createPrograms(const MatteSources& sources);
    /// Makes the targets for this output and net input size unless they exist; a remade
    /// set has no history. False (targets released) when one cannot be made.
    bool ensureTargets(PixelSize outputSize, PixelSize modelSize);
    /// This frame's guide grid: the used part of the host input, area-averaged.
    void drawGuide(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV);
    /// The net's input picture, area-averaged from the guide grid, or from the input
    /// when the guide is smaller than the net's input (tall frames); its texture.
    uint32_t drawModelInput(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV);
    /// The refined matte of this frame from the net's probability texture (any size,
    /// GL orientation); the texture of the matte at output size.
    uint32_t refine(fx::FrameBracket& gl, uint32_t probTexture, uint32_t inputTexture, float maxU,
                    float maxV, float deltaTime, bool firstFrame);
    /// Bytes of GPU memory the targets hold.
    size_t gpuBytes() const;
    /// Deletes the targets; safe twice.
    void releaseTargets();
    /// Deletes every program, target and the vertex array; safe twice.
    void release();
};

} // namespace blazonet::person
