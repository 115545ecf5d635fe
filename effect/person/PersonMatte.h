#pragma once
// The "Person (AI)" subject key: the host's input → the person net (on the GPU) → a
// clean, steady person matte at output size. Nothing is built until the first update,
// so an instance that never selects the key pays nothing.
//
// On a stage the key follows each performer (StageTracker): one net run a frame, the
// whole frame or a square window (a tile of the sweep that finds people, or one person cut
// at their own scale), answers read back frames later without a stall. While nobody is
// followed, or one person fills the frame, the whole-frame answer is the key; otherwise
// every person's answer drawn back at their window. Beside that run the person finder
// (StageFinder) runs a slice a frame; its boxes join the sweep's as candidates. How much runs
// a frame follows what the runs measurably cost (StageTimer, StagePace): with headroom
// several people a frame and the finder faster.
//
// update draws inside a frame bracket, through which it binds textures and sets
// blending; the bindings it changes (framebuffer, viewport, program, vertex array,
// units 0..3, uniform buffers, the pack buffer) are the bracket's to put back at the end
// of the frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effect/person/MattePrograms.h"
#include "effect/person/MatteRefiner.h"
#include "effect/person/StageFinder.h"
#include "effect/person/StageKey.h"
#include "effect/person/StageLight.h"
#include "effect/person/StageTimer.h"
#include "effect/person/StageTracker.h"
#include "fx/nn/GlNet.h"

namespace blazonet::person {

struct PersonMatte {
    MatteSources sources{}; // set by create; a test may break one before the first update
    MatteRefiner refiner;
    fx::nn::GlNet nets[2];  // by NetShape, each made when a frame first needs it
    PixelSize netInput[2];  // the nets' input sizes
    PixelSize netOutput[2]; // and their answers'
    StageKey stage;         // the crops, pastes and read-backs of the people on a stage
    StageTracker tracker;   // who is followed and what this frame runs
    StageLight light;       // a window's light normalised before a net sees it, when asked
    // Off: on the held-out stage photographs it lost people the plain windows keyed
    // (docs/stage-key.md, "Stage light"); a test may turn it on.
    bool normaliseLight = false;
    StageFinder finder;       // the person finder, made at its first run
    StageTimer timer;         // what the runs cost here, for the pace
    StagePace pace;           // this frame's work
    bool finderTried = false; // made or failed (then only the tiles find people, as logged)
    float stageAspect = 0;    // the frame shape the tracker started for; 0: not started
    bool programsBuilt = false;
    bool stageBuilt = false;
    bool failed = false; // said why once (PersonMatteOff); update returns 0 until release

    /// Cheap: no GL work, only the embedded sources are noted.
    void create();
    /// Deletes every GL object; safe twice, and the record can be used again.
    void release();
    /// The matte of this frame (p in red, GL orientation, output size; R16F with linear
    /// filtering, clamped at the edges), or 0 when the matte cannot be made: then it said so
    /// once and stays off until release. `maxU`/`maxV`: the used part of a padded input.
    /// `firstFrameOfKey`: take the new matte as it is, no blending with older frames, and
    /// start looking for people afresh.
    uint32_t update(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                    int outputWidth, int outputHeight, float deltaTime, bool firstFrameOfKey);
    /// Bytes of GPU memory held now (targets and nets).
    size_t gpuBytes() const;

  private:
    /// The picture a net is given for `window`: the window itself, or with its light
    /// normalised when normaliseLight is on (the passes made on first use); 0 when they
    /// cannot be made.
    uint32_t netPicture(fx::FrameBracket& gl, uint32_t window, PixelSize size, LitWindow which);
    /// Hands every read-back grid that has landed to the tracker.
    void takeAnswers();
    /// Runs this frame's net run; false, with what could not be made in `error`, when the
    /// square net or its targets cannot be made.
    bool runStage(fx::FrameBracket& gl, const StageWork& work, NetShape wholeShape,
                  uint32_t inputTexture, float maxU, float maxV, std::string& error);
    /// Makes the finder the first time it is asked for; on failure says so once and lets the
    /// tiles look for people instead.
    void makeFinder();
    /// Runs the finder on by `work` multiply-adds, timed.
    void runFinder(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                   double work);
    /// The finder's multiply-adds a frame without headroom: a share of a square-net run.
    double finderFloorWork() const;
};

} // namespace blazonet::person
