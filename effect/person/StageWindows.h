#pragma once
// Where the person key looks on a stage: a square window around each performer and the
// sweep of windows that finds new ones. No GL.
#include "effect/person/StageBoxes.h"

namespace blazonet::person {

constexpr int kMaxSweepWindows = 32;             ///< the whole frame and its tiles
constexpr float kCropScale = 1.25f;              ///< crop side over the person's larger side
constexpr float kMinPersonHeight = 1.0f / 12.0f; ///< smallest person looked for (frame heights)
constexpr int kSweepGridLines = 72;              ///< rows of the sweep's read-back grid
constexpr int kSweepGridMaxWidth = 256;          ///< its widest row, for very wide frames
constexpr int kPersonGridSide = 32;              ///< a person answer's read-back grid (square)

/// `aspect` when it is a usable width over height, else 1.
float usableAspect(float aspect);

/// Cells of the sweep's grid across, for a frame `aspect` (width over height in pixels):
/// round(kSweepGridLines × aspect), at least 8, at most kSweepGridMaxWidth.
int sweepGridWidth(float aspect);

/// The window, square in pixels, kCropScale × the box's larger side in pixels, centred on it.
FrameBox squareWindowAround(const FrameBox& person, float aspect);

/// The sweep: [0] the whole frame (the whole-frame net's own input), then square tiles in
/// three rows overlapping by half and as many columns as cover the width the same way
/// (fewer overlapping on frames so wide that more would not fit, and larger past 5:1 so that
/// they still cover). Returns the count.
int sweepWindows(float aspect, FrameBox (&out)[kMaxSweepWindows]);

/// Where a net input `netAspect` wide (width over height) lies on a frame `frameAspect` wide:
/// the frame fitted whole inside it, centred, black bars beyond.
FrameBox letterboxWindow(float frameAspect, float netAspect);

} // namespace blazonet::person
