#pragma once
// The GL side of the person key on a stage: what the tracker (StagePlan.h) plans, drawn.
// A square window of the input cut out for the square net; each answer kept in its person's
// slot, or pasted by maximum into the sweep's grid at the window's place; the grids read
// back through StageReadback; and every person's answer drawn back at its window into one
// probability map for the refiner, overlaps keeping the larger.
//
// Draws inside a frame bracket: textures are bound and blending set through it. Left for the
// bracket's end-of-frame restore: the framebuffer bindings, the viewport, the current
// program, units 0..1, this record's vertex array, the pack buffer binding.
#include <cstddef>
#include <cstdint>

#include "effect/person/MatteSizing.h"
#include "effect/person/StagePlan.h"
#include "effect/person/StageReadback.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/RenderTarget.h"
#include "fx/gl/ShaderProgram.h"

namespace blazonet::person {

/// The sizes the stage key's targets are made for.
struct StageSizes {
    PixelSize wholeAnswer; ///< the whole-frame net's output
    int sweepWidth = 0;    ///< the sweep grid's cells across (kSweepGridLines high)
    PixelSize composite;   ///< the probability map handed to the refiner
};

struct StageKey {
    fx::ShaderProgram crop;
    fx::ShaderProgram paste;
    struct {
        int32_t maxUV = -1, window = -1, outSize = -1;
    } cropAt;
    struct {
        int32_t window = -1, outSize = -1;
    } pasteAt;
    uint32_t vertexArray = 0;

    StageSizes sizes;                   ///< what the frame targets were made for
    fx::RenderTarget whole;             ///< the whole-frame net's latest answer (R16F)
    fx::RenderTarget sweep;             ///< the sweep's windows pasted by maximum (R8)
    fx::RenderTarget composite;         ///< every person's answer at their window (R16F)
    fx::RenderTarget cropInput;         ///< the square net's picture (RGBA8)
    fx::RenderTarget slots[kMaxPeople]; ///< each followed person's latest answer (R16F)
    fx::RenderTarget personGrid;        ///< a person's answer reduced for read-back (R8)
    StageReadback readback;

    /// Builds the programs, the vertex array and the read-back ring; false (all released)
    /// on failure, logged.
    bool createPrograms();
    /// Makes the frame targets unless they exist at these sizes; false (released) on failure.
    bool ensureFrameTargets(const StageSizes& wanted);
    /// Makes the square net's picture and the slots unless they exist at these sizes; false
    /// (released) on failure.
    bool ensureCropTargets(PixelSize netInput, PixelSize netOutput);

    /// `window` of the input (maxU/maxV: its used part) area-averaged into the square net's
    /// picture, black beyond the picture; that picture's texture.
    uint32_t drawCrop(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                      const FrameBox& window);
    /// Keeps the whole-frame net's answer (it is shown while the tracker says so).
    void keepWholeAnswer(fx::FrameBracket& gl, uint32_t answer);
    /// Pastes a sweep window's answer into the sweep grid by maximum. After the sweep's last
    /// window the grid is read back and starts empty again.
    void pasteIntoSweep(fx::FrameBracket& gl, uint32_t answer, const FrameBox& window, bool last);
    /// Empties the sweep grid (a new sweep after a reset).
    void clearSweep(fx::FrameBracket& gl);
    /// Keeps a person run's answer in its slot and has it read back, reduced to a
    /// kPersonGridSide² grid, under the person's id and window.
    void keepPersonAnswer(fx::FrameBracket& gl, int slot, uint32_t answer, uint32_t id,
                          const FrameBox& window);
    /// Every slot with an answer drawn at its matteWindow, overlaps keeping the larger,
    /// zero where nobody is; the composite's texture.
    uint32_t drawComposite(fx::FrameBracket& gl, const StageTracker& tracker);

    /// Bytes of GPU memory the targets and buffers hold.
    size_t gpuBytes() const;
    /// Deletes every target; safe twice.
    void releaseTargets();
    /// Deletes every GL object; safe twice.
    void release();
};

} // namespace blazonet::person
