#pragma once
// Small grids read back from the GPU without a stall: each request packs a target into a
// pixel-pack buffer and fences it; each frame the fences are polled with a zero timeout and
// what has landed is copied out, oldest first. A ring of a few buffers, so a frame never
// waits for an earlier one's answer; when every buffer is still in flight a request is
// dropped (and counted), never waited for.
//
// Runs inside a frame bracket: it binds GL_PIXEL_PACK_BUFFER and the read framebuffer
// (rows the bracket puts back) and leaves the pack alignment at GL's initial 4.
#include <cstddef>
#include <cstdint>

#include "effect/person/StageRegions.h"

namespace blazonet::person {

/// What a read-back grid answers.
enum class StageAnswerKind : uint8_t { Sweep, Person };

/// A grid that has landed: `grid.values` points into the ring's own buffer, valid until
/// the next takeReady.
struct StageAnswer {
    StageAnswerKind kind = StageAnswerKind::Sweep;
    uint32_t id = 0; ///< the person's id (Person answers)
    FrameBox window; ///< where the answer was made (Person answers)
    MatteGrid grid;
};

struct StageReadback {
    static constexpr int kRing = 4;
    static constexpr int kMaxBytes = kSweepGridLines * kSweepGridMaxWidth; ///< largest grid

    struct Pending {
        void* fence = nullptr; ///< GLsync; null: the buffer is free
        StageAnswerKind kind = StageAnswerKind::Sweep;
        uint32_t id = 0;
        FrameBox window;
        int width = 0, height = 0;
    };

    uint32_t buffers[kRing] = {};
    Pending pending[kRing];
    int oldest = 0; ///< ring index of the oldest request in flight
    int inFlight = 0;
    int dropped = 0; ///< requests made while every buffer was in flight
    uint8_t values[kMaxBytes] = {};

    /// Makes the buffers; false (nothing held) when GL cannot.
    bool create();
    /// Deletes the buffers and any fence; safe twice.
    void release();
    /// Packs the `width` × `height` R8 target bound to `framebuffer` into the next free
    /// buffer and fences it. False when the ring is full (the request is dropped).
    bool request(uint32_t framebuffer, int width, int height, StageAnswerKind kind, uint32_t id,
                 const FrameBox& window);
    /// The oldest request if its fence has signalled (polled, never waited for): copied out
    /// into `values`, its buffer freed. False when none has landed.
    bool takeReady(StageAnswer& out);
    /// Forgets every request in flight (the answers would be about another frame shape).
    void forget();
    /// Bytes of GPU memory the buffers hold.
    size_t gpuBytes() const;
};

} // namespace blazonet::person
