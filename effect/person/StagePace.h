#pragma once
// How much net work the stage key does a frame, from what its passes measurably cost (GL timer
// queries) and the frame's period. No GL: fed measured costs, it decides; tests drive it with a
// stand-in clock.
//
// Without headroom the key keeps its old pace: one net run a frame, the person finder spread
// over the frames the tracker gives it, one run's worth of multiply-adds at a time. With
// headroom the finder gets enough each frame to finish a run every kFinderRunFrames (a newcomer
// keyed within half a second at 30 fps), and followed people run several a frame, up to everyone
// every frame.

namespace blazonet::person {

/// Measured costs in milliseconds; 0 while not yet measured.
struct StageCosts {
    double netRunMs = 0;        ///< one run of the square net with its crop and paste
    double finderMsPerGiga = 0; ///< the finder per 10⁹ multiply-adds
};

/// This frame's work.
struct StagePace {
    int netRuns = 1;       ///< the tracker's runs this frame (1: the old pace)
    double finderWork = 0; ///< finder multiply-adds this frame beyond the tracker's own Find runs
    bool headroom = false; ///< false: the old pace
};

constexpr double kKeyShareOfFrame = 0.5; ///< of the frame period the key's nets may take
constexpr int kFinderRunFrames = 6;      ///< a finder run this often when the budget allows

/// The pace for a frame of `framePeriodMs` with `followed` people, a finder run costing
/// `finderRunWork` multiply-adds.
StagePace stagePace(const StageCosts& costs, double framePeriodMs, int followed,
                    double finderRunWork);

/// Frames from a newcomer stepping in to their first crop being run: mean and worst over the
/// moments they may arrive. The finder gets `pace.finderWork` every frame plus `sliceWork` on
/// `findShare` of the frames (the tracker's Find runs); its boxes land `readbackFrames` after
/// its run ends and the newcomer's crop runs the frame after.
struct NewcomerDelay {
    double meanFrames = 0, worstFrames = 0;
};
NewcomerDelay newcomerDelay(const StagePace& pace, double finderRunWork, double sliceWork,
                            double findShare, int readbackFrames);

} // namespace blazonet::person
