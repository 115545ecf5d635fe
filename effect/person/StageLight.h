#pragma once
// The light of a window normalised before a net sees it, so a coloured wash, a spot or a dim
// stage reaches the net as daylight does. Two small passes per net run: the window's
// statistics into two texels of parameters (the `light` chunk: a 32 × 32 grid of the
// window's texels inside the picture), then the window with them applied into the net's
// input. One record serves the whole frame's window and the square crops, each with its own
// target.
//
// Draws inside a frame bracket: textures are bound and blending turned off through it. Left
// for the bracket's end-of-frame restore: the framebuffer binding, the viewport, the current
// program, units 0..1, this record's vertex array.
#include <cstddef>
#include <cstdint>

#include "effect/person/MatteSizing.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/RenderTarget.h"
#include "fx/gl/ShaderProgram.h"

namespace blazonet::person {

/// Which window a normalised picture is for: each keeps its own target.
enum class LitWindow { WholeFrame = 0, Crop = 1 };

struct StageLight {
    fx::ShaderProgram params; ///< the window's statistics → two texels
    fx::ShaderProgram apply;  ///< the window with the parameters applied
    uint32_t vertexArray = 0;
    fx::RenderTarget paramTexels; ///< gain and gamma; lo and hi (RGBA32F)
    fx::RenderTarget lit[2];      ///< by LitWindow: the normalised net input (RGBA8)

    /// Builds the programs, the vertex array and the parameter target; false (all
    /// released) on failure.
    bool create();
    /// `window` (a net input: RGBA8, alpha 1 inside the picture and 0 beyond it) with its
    /// light normalised, into the target of `which` (made at the window's size unless it
    /// is); the normalised texture, or 0 when the target cannot be made.
    uint32_t normalise(fx::FrameBracket& gl, uint32_t window, PixelSize size, LitWindow which);
    /// Bytes of GPU memory the targets hold.
    size_t gpuBytes() const;
    /// Deletes every GL object; safe twice.
    void release();
};

} // namespace blazonet::person
