#pragma once
// A convolutional network (a NetModel) run on the GPU as fragment passes. A plain
// record: create makes every GL object once, run only draws, release frees.
//
// run() draws inside a frame bracket, which saved the host's state and sets what the
// passes need (no scissor, depth or stencil test, every colour channel written). It
// binds its textures (2D arrays on units 0-3, the picture on unit 0) and turns
// blending off through the bracket, and leaves for the bracket's end-of-frame restore:
// the framebuffer binding, the viewport, the current program, the vertex array and
// the uniform buffer bindings (0, 1 and GL_UNIFORM_BUFFER).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/nn/GlNetDraws.h"
#include "fx/nn/GlNetPlan.h"
#include "fx/nn/GlNetPrograms.h"
#include "fx/nn/NetModel.h"

namespace fx {
struct FrameBracket;
}

namespace fx::nn {

struct GlNet {
    NetPlan plan;
    GlNetPrograms programs;
    std::vector<uint32_t> textures;     ///< by tensor id; 0 where not stored
    std::vector<uint32_t> framebuffers; ///< one per draw
    std::vector<GlNetDraw> draws;       ///< in run order
    std::vector<float> biases;          ///< vec4s the draws point into
    uint32_t weightBuffer = 0;
    uint32_t vertexArray = 0;
    uint32_t spillTexture = 0; ///< takes the colour attachments a draw leaves unwritten
    uint32_t unusedGate = 0;   ///< 1×1 stand-in bound at a gate unit a draw does not read
    size_t textureBytes = 0;   ///< sum of the tensor textures' sizes
    size_t weightBytes = 0;    ///< size of the weight buffer
    std::string error;         ///< why the last create failed; empty after a success

    /// Plans the passes and makes every program, texture, framebuffer and buffer.
    /// On any failure notes why in `error` (a program's failure is also logged),
    /// releases what it made, leaves no GL error pending and returns false. Bindings
    /// and unpack state it touches are put back.
    bool create(const NetModel& model);
    /// Deletes every GL object; safe twice.
    void release();
    /// Runs the network on `picture`: RGB in [0, 1], row 0 = bottom row, sampled at
    /// the model's size (a texture of another size is resampled by its own filter).
    /// Nothing is read back; see the top of this file for the GL state it changes.
    void run(FrameBracket& gl, uint32_t picture);
    /// The network's one-channel result (GL_R16F) at its size, row 0 = bottom.
    uint32_t outputTexture() const;
    /// Texture of any stored tensor, for tests; 0 when the tensor was folded away.
    uint32_t tensorTexture(int tensor) const;
};

} // namespace fx::nn
