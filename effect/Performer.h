#pragma once
// The performer passes: "bn_person_<look>", the keyed performer redrawn in one look
// (one program per look, the look compiled in, and a second, "_on_texels", for frames whose
// pixels land on input texel centres: it fetches the texels instead of filtering), and "bn_copy",
// the cross-fade of the finished frame with the untouched input.
#include "effect/FrameInputs.h"
#include "effect/Looks.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"

#include <array>
#include <cstdint>

namespace blazonet {

struct Performer {
    using LookPrograms = std::array<PassProgram<FrameInputs>, kLookCount>; // by look number
    std::array<LookPrograms, kKeySourceCount> looks;                       // by key source
    std::array<LookPrograms, kKeySourceCount> onTexels;                    // see lookDrawsOnTexels
    PassProgram<FrameInputs> copy;

    /// The look programs of one key source, and the copy program with the pixel key's.
    bool build(KeySource source);
    void release();
    /// Blends the performer in `look` over the output (premultiplied over), keyed by `in`.
    void draw(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle, const FrameInputs& in,
              int32_t look) const;
    /// Draws the programs of `in`'s key source once into the bound target as the frame
    /// draws them (see Blazonet::warmUpPrograms).
    void warmUp(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                const FrameInputs& in) const;
    /// Output becomes input * (1 - mix) + output * mix, alpha included.
    void drawMix(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                 const FrameInputs& in) const;

  private:
    void drawWith(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                  const FrameInputs& in, const PassProgram<FrameInputs>& program) const;
};

} // namespace blazonet
