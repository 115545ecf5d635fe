#pragma once
// Who the person key follows on a stage, and the schedule that gives each frame one net run.
// No GL: the GL side runs what this plans and hands back small grids it read back frames later.
#include "effect/person/StageRegions.h"

#include <cstdint>

namespace blazonet::person {

constexpr int kMaxPeople = 6;   ///< people followed at once
constexpr int kMaxRejected = 8; ///< finder boxes remembered as keying nobody

/// What a frame's one net run does.
enum class StageRun : uint8_t {
    Sweep,  ///< window `index` of the sweep (0: the whole frame through the whole-frame net)
    Person, ///< slot `index`'s person through the square net, in `window`
};

struct StageWork {
    StageRun run = StageRun::Sweep;
    int index = 0;   ///< sweep window or person slot
    uint32_t id = 0; ///< the person's id on a Person run, to match its answer when it comes back
    FrameBox window; ///< where the net looks
    bool endsSweep = false; ///< a Sweep run after which the sweep's grid is read back
};

/// A person followed from frame to frame. Slot i's answer lives in the GL side's texture i.
struct StagePerson {
    uint32_t id = 0;         ///< 0: the slot is free
    FrameBox box;            ///< the person as last seen
    FrameBox window;         ///< the crop window the next run of this person uses (smoothed)
    bool hasMatte = false;   ///< the slot's texture holds an answer made at `matteWindow`, and
                             ///< an answer has shown the person (a candidate is not drawn)
    FrameBox matteWindow;    ///< where that answer was made: where it is drawn back
    int framesSinceRun = 0;  ///< frames since this person's last run
    int misses = 0;          ///< answers in a row with nobody near the window's centre
    bool fromFinder = false; ///< a finder box made them a candidate
};

/// The schedule and the people: one net run a frame, a person's answer or the sweep's grid
/// taken back when the GL side has read it (a frame or more later). Allocates nothing after
/// construction.
struct StageTracker {
    StagePerson people[kMaxPeople];
    float aspect = 16.0f / 9.0f;
    FrameBox sweep[kMaxSweepWindows];
    int sweepCount = 0;
    int sweepNext = 0;       ///< the next sweep window to run
    uint32_t nextId = 1;     ///< ids are never reused while the tracker lives
    uint32_t fillsFrame = 0; ///< the one person large enough for the whole-frame answer, or 0
    int wholeFrameRuns = 0;  ///< frames planned since the whole-frame answer became the key
    /// Finder boxes whose crop keyed nobody, each ignored for a few more finder runs: the
    /// finder sees the same box every run, and its crop would take the sweep's frames.
    FrameBox rejected[kMaxRejected];
    int rejectedRuns[kMaxRejected] = {}; ///< finder runs each is still ignored for; 0: free
    RegionScratch scratch;

    /// Forgets everyone and starts a sweep at the whole frame: the key was just chosen, or
    /// the frame's shape changed.
    void reset(float frameAspect);
    /// This frame's run. The GL side runs it this frame: a Person run marks that slot's
    /// answer as made at its window. Every Sweep run pastes into the sweep's grid (Sweep 0
    /// also between the tiles while the whole-frame answer is the key); a Sweep run marked
    /// endsSweep (the last tile) ends a sweep:
    /// its grid is read back, then starts empty.
    StageWork next(float deltaTime);
    /// The sweep's grid (the whole frame and every tile pasted back by maximum), read back
    /// after a sweep's last window: new people start being followed, overlaps with people
    /// followed already update them.
    void sweepAnswered(const MatteGrid& sweep);
    /// The boxes of a finder run (on the frame): those of people not followed yet start being
    /// followed, the others count as seen.
    void finderAnswered(const FrameBox* boxes, int count);
    /// A Person run's answer reduced to a grid over its `window`. Ignored when `id` is no
    /// longer followed; a person with nobody near the window's centre for a few answers in
    /// a row is let go (keyed cells reaching three sides of the window are nobody: a wall).
    /// Other regions of the answer, whole inside the window and mostly outside everyone
    /// followed, become candidates of their own.
    void personAnswered(uint32_t id, const FrameBox& window, const MatteGrid& answer);
    /// True while the whole-frame answer is the key: nobody is followed yet, or one person
    /// fills the frame (the whole-frame net is better there). Otherwise the key is every
    /// slot with an answer, drawn back at its `matteWindow` where overlaps keep the larger.
    bool showsWholeFrame() const;

  private:
    /// A Sweep run of window `index`, marked when it ends the sweep.
    StageWork sweepRun(int index) const;
};

} // namespace blazonet::person
