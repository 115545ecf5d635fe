#pragma once
// The person finder on the GPU: MoveNet MultiPose's centre and box heads (effect/person/models),
// run on the whole frame letterboxed into its input, a slice of its draws at a time so that no
// frame pays for all of it. A finished run's three heads are packed into a pixel-pack buffer
// and fenced; a later frame polls the fence (never waits) and decodes the people (FinderBoxes).
//
// Draws inside a frame bracket: it leaves for the bracket's end-of-frame restore what GlNet
// leaves, the read framebuffer and the pack buffer binding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/person/FinderBoxes.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/RenderTarget.h"
#include "fx/nn/GlNet.h"

namespace blazonet::person {

struct StageKey;

struct StageFinder {
    fx::nn::GlNet net;
    fx::RenderTarget input; ///< the frame letterboxed into the net's input (RGBA8)
    int heads[3] = {};      ///< tensor ids: centre, box size, box offset
    int headWidth = 0, headHeight = 0;
    std::vector<double> workBefore; ///< multiply-adds of the draws before each draw; back: all
    size_t nextDraw = 0;            ///< the run in flight's next draw; 0: none in flight
    FrameBox runWindow;             ///< where the run in flight's input lies on the frame
    uint32_t readFramebuffer = 0;   ///< a head's layer attached for the read-back
    uint32_t packBuffer = 0;
    void* fence = nullptr;     ///< GLsync of the read-back in flight; null: none
    FrameBox packedWindow;     ///< the run whose heads are in flight
    std::vector<float> values; ///< the three heads copied out, RGBA floats each
    int runsFinished = 0;

    /// Makes the net, its input target and the read-back buffer; false (all released) with the
    /// reason in `why`.
    bool create(std::string& why);
    void release();
    /// Multiply-adds of one whole run.
    double runWork() const;
    /// Runs the net on for about `work` multiply-adds (a draw at least): a new run first
    /// letterboxes the frame (`aspect` wide, through the key's crop program) into its input.
    /// A run that ends is read back. True when one ended.
    bool advance(fx::FrameBracket& gl, StageKey& key, uint32_t inputTexture, float maxU, float maxV,
                 float aspect, double work);
    /// The people of the latest run whose read-back has landed (polled), strongest first;
    /// the count, or −1 when nothing new has landed.
    int takePeople(FoundPerson* out, int capacity);
    /// Bytes of GPU memory held.
    size_t gpuBytes() const;
};

} // namespace blazonet::person
