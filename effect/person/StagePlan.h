#pragma once
// Where the person key looks on a stage: a square window around each performer, a sweep of
// windows that finds new ones, and a schedule that gives each frame one net run. No GL: the
// GL side runs what this plans and hands back small grids it read back frames later.
#include <cstdint>

namespace blazonet::person {

/// A rectangle on the frame in normalised coordinates over the used part of the input:
/// x from 0 (left) to 1 (right), y from 0 (bottom) to 1 (top), as the matte is laid out.
/// A window may reach outside 0..1; the net sees black there.
struct FrameBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

constexpr int kMaxPeople = 6;                    ///< people followed at once
constexpr int kMaxSweepWindows = 32;             ///< the whole frame and its tiles
constexpr float kCropScale = 1.25f;              ///< crop side over the person's larger side
constexpr float kMinPersonHeight = 1.0f / 12.0f; ///< smallest person looked for (frame heights)
constexpr int kSweepGridLines = 72;              ///< rows of the sweep's read-back grid
constexpr int kSweepGridMaxWidth = 256;          ///< its widest row, for very wide frames
constexpr int kPersonGridSide = 32;              ///< a person answer's read-back grid (square)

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

/// A small grid read back from the GPU: width × height bytes, row 0 at the bottom,
/// 255 = keyed for certain.
struct MatteGrid {
    const uint8_t* values = nullptr;
    int width = 0, height = 0;
};

/// Scratch for gridRegions, sized once for the largest grid so a frame allocates nothing.
struct RegionScratch {
    int labels[kSweepGridLines * kSweepGridMaxWidth];
    int stack[kSweepGridLines * kSweepGridMaxWidth];
};

/// Cells of at least 128 joined 4-connected into regions; the boxes of those at least
/// `minHeight` of the grid tall, in the grid's own normalised coordinates, largest first,
/// at most `capacity` of them. Returns the count.
int gridRegions(const MatteGrid& grid, float minHeight, FrameBox* out, int capacity,
                RegionScratch& scratch);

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
};

/// A person followed from frame to frame. Slot i's answer lives in the GL side's texture i.
struct StagePerson {
    uint32_t id = 0;        ///< 0: the slot is free
    FrameBox box;           ///< the person as last seen
    FrameBox window;        ///< the crop window the next run of this person uses (smoothed)
    bool hasMatte = false;  ///< the slot's texture holds an answer made at `matteWindow`, and
                            ///< an answer has shown the person (a candidate is not drawn)
    FrameBox matteWindow;   ///< where that answer was made: where it is drawn back
    int framesSinceRun = 0; ///< frames since this person's last run
    int misses = 0;         ///< answers in a row with nobody near the window's centre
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
    RegionScratch scratch;

    /// Forgets everyone and starts a sweep at the whole frame: the key was just chosen, or
    /// the frame's shape changed.
    void reset(float frameAspect);
    /// This frame's run. The GL side runs it this frame: a Person run marks that slot's
    /// answer as made at its window. Every Sweep run pastes into the sweep's grid (Sweep 0
    /// also between the tiles while the whole-frame answer is the key); a Sweep run of
    /// window sweepCount − 1 ends a sweep: its grid is read back, then starts empty.
    StageWork next(float deltaTime);
    /// The sweep's grid (the whole frame and every tile pasted back by maximum), read back
    /// after a sweep's last window: new people start being followed, overlaps with people
    /// followed already update them.
    void sweepAnswered(const MatteGrid& sweep);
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
};

} // namespace blazonet::person
