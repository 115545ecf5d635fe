#pragma once
// The "bn_shadow" pass: the performer laid down as a slanted soft shadow below the floor
// line (the automatic estimate when it is sure, else "Floor Y"), drawn only over the band
// where it can fall.
#include "effect/FrameInputs.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"

namespace blazonet {

struct FloorShadow {
    PassProgram<FrameInputs> programs[kKeySourceCount]; // by key source

    bool build(KeySource source);
    void release() {
        for (PassProgram<FrameInputs>& program : programs)
            program.release();
    }
    /// The shadow's opacity this frame ("Mix" times "Floor Shadow"); nothing is drawn at 0.
    static float opacity(const Settings& s) { return s.mix * s.floorShadow; }
    /// Blends the shadow over the output; `floorEstimate` is read when `in.floorEstimated`.
    void draw(fx::FrameBracket& gl, const fx::FullscreenTriangle& quad, const FrameInputs& in,
              uint32_t floorEstimate) const;
};

} // namespace blazonet
