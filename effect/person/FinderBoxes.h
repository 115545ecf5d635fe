#pragma once
// People from the finder net's heads (MoveNet MultiPose's centre and box heads, read back from
// the GPU): the centre heatmap's peaks, strongest first, each with the box its cell regresses,
// placed on the frame. No GL; allocates nothing.
#include "effect/person/StageBoxes.h"

namespace blazonet::person {

constexpr int kMaxFinderPeople = 6;       ///< peaks taken, as the net's own decoder does
constexpr int kFinderPeakWindow = 5;      ///< a peak is the maximum of its 5×5 cells
constexpr float kFinderMinCentre = 0.15f; ///< centre score a candidate needs

/// The heads at the net's output stride, rows top first, `stride` floats a cell (4 when read
/// back as RGBA): centre score (after the logistic), box height and width in cells, and the
/// centre's offset from its cell (y, x, in cells).
struct FinderHeads {
    const float* centre = nullptr;
    const float* boxSize = nullptr;
    const float* boxOffset = nullptr;
    int width = 0, height = 0, stride = 4;
};

struct FoundPerson {
    FrameBox box;    ///< on the frame
    float score = 0; ///< centre score
};

/// Up to `capacity` (at most kMaxFinderPeople) people scoring at least `minCentre`, strongest
/// first; `netWindow` is where the net's input lies on the frame (a letterbox reaches outside
/// 0..1). Boxes are clipped to the frame; returns the count.
int findPeople(const FinderHeads& heads, float minCentre, const FrameBox& netWindow,
               FoundPerson* out, int capacity);

} // namespace blazonet::person
