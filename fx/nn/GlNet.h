#pragma once
// A convolutional network (a NetModel) run on the GPU as fragment passes. A plain
// record: create makes every GL object once, run only draws, release frees.
//
// run() changes, and leaves for the caller's end-of-frame reset: the framebuffer
// binding (GL_FRAMEBUFFER), the viewport, the current program and the vertex
// array; it turns blending off. It puts back to zero what that reset does not
// know: the 2D-array textures of units 0-3, unit 0's 2D texture, the uniform
// buffer bindings 0 and 1 and GL_UNIFORM_BUFFER; unit 0 is left active.
// It assumes depth, stencil and scissor tests off and all colour channels written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/nn/GlNetDraws.h"
#include "fx/nn/GlNetPlan.h"
#include "fx/nn/GlNetPrograms.h"
#include "fx/nn/NetModel.h"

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

    /// Plans the passes and makes every program, texture, framebuffer and buffer.
    /// On any failure prints why, releases what it made, leaves no GL error pending
    /// and returns false. Bindings it touches are put back.
    bool create(const NetModel& model);
    /// Deletes every GL object; safe twice.
    void release();
    /// Runs the network on `picture`: RGB in [0, 1], row 0 = bottom row, sampled at
    /// the model's size (a texture of another size is resampled by its own filter).
    /// Nothing is read back; see the top of this file for the GL state it changes.
    void run(uint32_t picture);
    /// The network's one-channel result (GL_R16F) at its size, row 0 = bottom.
    uint32_t outputTexture() const;
    /// Texture of any stored tensor, for tests; 0 when the tensor was folded away.
    uint32_t tensorTexture(int tensor) const;
};

} // namespace fx::nn
