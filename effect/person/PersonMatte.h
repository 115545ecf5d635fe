#pragma once
// The "Person (AI)" subject key: the host's input → the person net (on the GPU) → a
// clean, steady person matte at output size. Nothing is built until the first update,
// so an instance that never selects the key pays nothing.
//
// update draws inside a frame bracket, through which it binds textures and turns
// blending off; the bindings it changes (framebuffer, viewport, program, vertex array,
// units 0..3, uniform buffers) are the bracket's to put back at the end of the frame.
#include <cstddef>
#include <cstdint>

#include "effect/person/MattePrograms.h"
#include "effect/person/MatteRefiner.h"
#include "fx/nn/GlNet.h"

namespace blazonet::person {

struct PersonMatte {
    MatteSources sources{}; // set by create; a test may break one before the first update
    MatteRefiner refiner;
    fx::nn::GlNet nets[2]; // by NetShape, each made when a frame first needs it
    PixelSize netInput[2]; // the nets' input sizes
    bool programsBuilt = false;
    bool failed = false; // said why once (logMessage); update returns 0 until release

    /// Cheap: no GL work, only the embedded sources are noted.
    void create();
    /// Deletes every GL object; safe twice, and the record can be used again.
    void release();
    /// The matte of this frame (p in red, GL orientation, output size; R16F with linear
    /// filtering, clamped at the edges), or 0 when the matte cannot be made: then it said so
    /// once and stays off until release. `maxU`/`maxV`: the used part of a padded input.
    /// `firstFrameOfKey`: take the new matte as it is, no blending with older frames.
    uint32_t update(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                    int outputWidth, int outputHeight, float deltaTime, bool firstFrameOfKey);
    /// Bytes of GPU memory held now (targets and nets).
    size_t gpuBytes() const;
};

} // namespace blazonet::person
