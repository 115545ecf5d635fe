// The stage tracker (effect/person/StageTracker): its schedule and how it follows people, driven
// by a stand-in for the GL side that keys rectangles ("people") and hands back its grids a few
// frames later, as the GPU would.
#include "effect/person/StageTracker.h"

#include "stage/FrameBoxes.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace blazonet::person;
using stage::boxFromPixels;
using stage::expectBox;

namespace {

// ---- The tracker, with a stand-in for the GL side --------------------------------------------

/// Something the nets key: a person (keyed by every net) or furniture (keyed by the sweep's
/// tiles and the whole frame, not by a person's crop: the second look removes it).
struct Thing {
    FrameBox box;
    bool person = true;
    bool fillsCrops = false; ///< a crop that sees any of it keys its whole window (a lit wall)
};

bool inside(float x, float y, const FrameBox& b) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

/// Plans with a StageTracker and answers its runs as the GL side would: a sweep run pastes
/// what it sees into the sweep's grid, which is read back after the last window; a person
/// run's answer is a grid over its window. Both arrive `latency` frames later.
struct StageRig {
    StageTracker tracker;
    std::vector<Thing> world;
    int latency = 2;
    float dt = 1.0f / 30.0f;
    int frame = 0;
    std::vector<StageWork> runs; ///< every frame's run, in order
    int sweepsAnswered = 0;
    int finderFrames = 0;             ///< frames a finder run takes beside the runs; 0: none
    std::vector<FrameBox> finderSees; ///< the people in the picture the finder run took
    int findersAnswered = 0;

    struct Answer {
        int due;
        bool sweep;
        bool finder;
        uint32_t id;
        FrameBox window;
        std::vector<uint8_t> values;
        int width, height;
        std::vector<FrameBox> boxes; ///< a finder answer's
    };
    std::deque<Answer> answers;
    std::vector<uint8_t> sweepGrid;

    explicit StageRig(float aspect) {
        tracker.reset(aspect);
        sweepGrid.assign(size_t(kSweepGridLines * sweepGridWidth(aspect)), 0);
    }
    int gridWidth() const { return sweepGridWidth(tracker.aspect); }

    /// Keys what the window sees into `values` (width × height cells over `window`).
    void key(const FrameBox& window, bool crop, std::vector<uint8_t>& values, int width, int height,
             const FrameBox& over) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float fx = over.x0 + (x + 0.5f) / width * (over.x1 - over.x0);
                const float fy = over.y0 + (y + 0.5f) / height * (over.y1 - over.y0);
                if (!inside(fx, fy, window) || !inside(fx, fy, {0, 0, 1, 1})) continue;
                for (const Thing& t : world) {
                    const bool seen = crop && t.fillsCrops
                                          ? window.x0 < t.box.x1 && t.box.x0 < window.x1 &&
                                                window.y0 < t.box.y1 && t.box.y0 < window.y1
                                          : inside(fx, fy, t.box);
                    if ((t.person || !crop) && seen) values[size_t(y * width + x)] = 255;
                }
            }
    }

    void step() {
        while (!answers.empty() && answers.front().due <= frame) {
            const Answer& a = answers.front();
            const MatteGrid grid{a.values.data(), a.width, a.height};
            if (a.finder) {
                tracker.finderAnswered(a.boxes.data(), int(a.boxes.size()));
                ++findersAnswered;
            } else if (a.sweep) {
                tracker.sweepAnswered(grid);
                ++sweepsAnswered;
            } else {
                tracker.personAnswered(a.id, a.window, grid);
            }
            answers.pop_front();
        }
        const StageWork work = tracker.next(dt);
        runs.push_back(work);
        if (finderFrames > 0 && frame % finderFrames == 0) { // a finder run takes this picture
            finderSees.clear();
            for (const Thing& t : world)
                if (t.person) finderSees.push_back(t.box);
        }
        if (finderFrames > 0 && frame % finderFrames == finderFrames - 1)
            answers.push_back({frame + latency, false, true, 0, {}, {}, 0, 0, finderSees});
        if (work.run == StageRun::Sweep) {
            key(work.window, false, sweepGrid, gridWidth(), kSweepGridLines, {0, 0, 1, 1});
            if (work.endsSweep) {
                answers.push_back({frame + latency,
                                   true,
                                   false,
                                   0,
                                   {},
                                   sweepGrid,
                                   gridWidth(),
                                   kSweepGridLines,
                                   {}});
                std::fill(sweepGrid.begin(), sweepGrid.end(), 0);
            }
        } else {
            std::vector<uint8_t> values(size_t(kPersonGridSide * kPersonGridSide), 0);
            key(work.window, true, values, kPersonGridSide, kPersonGridSide, work.window);
            answers.push_back({frame + latency,
                               false,
                               false,
                               work.id,
                               work.window,
                               std::move(values),
                               kPersonGridSide,
                               kPersonGridSide,
                               {}});
        }
        ++frame;
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }

    /// The followed person whose box overlaps `box` most, shown (answered) or not.
    const StagePerson* personAt(const FrameBox& box, bool shown = true) const {
        const StagePerson* best = nullptr;
        float bestCommon = 0;
        for (const StagePerson& p : tracker.people) {
            if (p.id == 0 || (shown && !p.hasMatte)) continue;
            const float w = std::min(p.box.x1, box.x1) - std::max(p.box.x0, box.x0);
            const float h = std::min(p.box.y1, box.y1) - std::max(p.box.y0, box.y0);
            if (w > 0 && h > 0 && w * h > bestCommon) bestCommon = w * h, best = &p;
        }
        return best;
    }
    int shown() const {
        return int(std::count_if(std::begin(tracker.people), std::end(tracker.people),
                                 [](const StagePerson& p) { return p.id != 0 && p.hasMatte; }));
    }
    /// Steps until `done` holds, at most `limit` frames; the frames it took, or -1.
    template <class Done> int stepUntil(Done done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            step();
        }
        return done() ? limit : -1;
    }
};

constexpr float kWide = 16.0f / 9.0f;
// Three performers standing apart, a third of the frame tall.
const FrameBox kLeft{0.10f, 0.20f, 0.16f, 0.53f}, kMiddle{0.45f, 0.25f, 0.51f, 0.58f},
    kRight{0.80f, 0.15f, 0.86f, 0.48f};
const FrameBox kTiny{0.30f, 0.70f, 0.31f, 0.74f}; // shorter than 1/12 of the frame

TEST(StagePlanSchedule, ResetStartsWithTheWholeFrameThenTilesBetweenIt) {
    StageRig rig(kWide);
    rig.steps(3 * 21);
    ASSERT_EQ(rig.runs[0].run, StageRun::Sweep);
    EXPECT_EQ(rig.runs[0].index, 0);
    // Nobody there: the whole frame two frames in three, the tiles in order in the third.
    int tile = 1;
    for (size_t i = 0; i < rig.runs.size(); ++i) {
        ASSERT_EQ(rig.runs[i].run, StageRun::Sweep) << i;
        if (i % 3 == 2) {
            EXPECT_EQ(rig.runs[i].index, tile) << "frame " << i;
            tile = tile % (rig.tracker.sweepCount - 1) + 1;
        } else {
            EXPECT_EQ(rig.runs[i].index, 0) << "frame " << i;
        }
    }
    EXPECT_TRUE(rig.tracker.showsWholeFrame());
    rig.steps(rig.latency + 1);
    EXPECT_EQ(rig.sweepsAnswered, 1) << "one sweep of 21 tiles in 63 frames";
}

TEST(StagePlanSchedule, APersonFoundByTheSweepIsRunNextAndThenShown) {
    StageRig rig(kWide);
    rig.world = {{kMiddle}};
    ASSERT_GE(rig.stepUntil([&] { return rig.sweepsAnswered > 0; }, 100), 0);
    // The answer came back before this frame's run: that run is the person's.
    const StageWork& run = rig.runs.back();
    ASSERT_EQ(run.run, StageRun::Person);
    const StagePerson& p = rig.tracker.people[run.index];
    EXPECT_EQ(run.id, p.id);
    expectBox(squareWindowAround(p.box, kWide), run.window, "the crop around the region", 1e-6f);
    EXPECT_FALSE(p.hasMatte) << "not drawn before its own answer";
    EXPECT_TRUE(rig.tracker.showsWholeFrame());
    rig.steps(rig.latency);
    ASSERT_EQ(rig.shown(), 1);
    EXPECT_FALSE(rig.tracker.showsWholeFrame()) << "a third of the frame tall: crops are better";
    expectBox(kMiddle, rig.personAt(kMiddle)->box, "the crop's box", 1.5f / kPersonGridSide);
}

/// A rig following three people, each shown.
StageRig followingThree(float aspect) {
    StageRig rig(aspect);
    rig.world = {{kLeft}, {kMiddle}, {kRight}};
    const int took = rig.stepUntil([&] { return rig.shown() == 3; }, 150);
    EXPECT_GE(took, 0) << "three people were not followed";
    return rig;
}

TEST(StagePlanSchedule, ThreePeopleEachEveryFiveFramesTheSweepInTheRest) {
    StageRig rig = followingThree(kWide);
    const size_t from = rig.runs.size();
    rig.steps(300);
    std::map<uint32_t, int> last;
    std::map<uint32_t, int> longest;
    int sweeps = 0;
    for (size_t i = from; i < rig.runs.size(); ++i) {
        const StageWork& w = rig.runs[i];
        if (w.run == StageRun::Sweep) {
            ++sweeps;
            continue;
        }
        if (last.count(w.id)) longest[w.id] = std::max(longest[w.id], int(i) - last[w.id]);
        last[w.id] = int(i);
    }
    ASSERT_EQ(longest.size(), 3u) << "the same three people all along";
    for (const auto& [id, gap] : longest)
        EXPECT_LE(gap, 5) << "person " << id;
    EXPECT_GE(sweeps, 300 * 2 / 5 - 1) << "the sweep gets two frames in five";
    EXPECT_FALSE(rig.tracker.showsWholeFrame());
}

/// Frames until someone stepping in at each of several delays is followed, from `start` (a
/// rig following three people): the mean and the worst.
struct Latency {
    double mean;
    int worst;
};
template <class Start> Latency newcomerLatency(Start start) {
    const FrameBox newcomer{0.62f, 0.55f, 0.67f, 0.85f};
    int worst = 0, sum = 0, tries = 0;
    for (int delay = 0; delay < 55; delay += 5) {
        StageRig rig = start();
        rig.steps(delay);
        rig.world.push_back({newcomer});
        const int took = rig.stepUntil([&] { return rig.personAt(newcomer) != nullptr; }, 200);
        EXPECT_GE(took, 0) << "never found, stepping in " << delay << " frames later";
        if (took < 0) return {1e9, 1 << 30};
        EXPECT_EQ(rig.shown(), 4);
        worst = std::max(worst, took);
        sum += took;
        ++tries;
    }
    return {double(sum) / tries, worst};
}

TEST(StagePlanSchedule, ANewcomerIsFollowedWithinTwoSecondsOnAverage) {
    // 16:9, three people followed: a sweep of 22 windows on two frames in five takes 55
    // frames. Someone stepping in is found by the sweep in progress when one of their tiles
    // is still ahead of it, else by the next: within two sweeps and the read-back, and on
    // average about one sweep.
    const Latency l = newcomerLatency([] { return followingThree(kWide); });
    std::printf("[          ] newcomer with three followed at 30 fps: mean %.1f frames, worst %d\n",
                l.mean, l.worst);
    EXPECT_LE(l.mean, 60.0);
    EXPECT_LE(l.worst, 2 * 55 + 10);
}

// The finder beside the tracker at the old pace (half a square-net run a frame: a run of its
// 567 M multiply-adds every 20 frames): a newcomer it sees is followed sooner than the tiles
// alone found them, the tiles going on as before.
TEST(StagePlanSchedule, WithTheFinderBesideThemNewcomersComeSooner) {
    const Latency l = newcomerLatency([] {
        StageRig rig(kWide);
        rig.finderFrames = 20;
        rig.world = {{kLeft}, {kMiddle}, {kRight}};
        EXPECT_GE(rig.stepUntil([&] { return rig.shown() == 3; }, 150), 0);
        return rig;
    });
    std::printf("[          ] newcomer with the finder, three followed, at 30 fps: mean %.1f "
                "frames, worst %d\n",
                l.mean, l.worst);
    // Seen by the finder run after the one in progress, read back, then run at their turn.
    EXPECT_LE(l.mean, 1.5 * 20 + 8);
    EXPECT_LE(l.worst, 2 * 20 + 10);
}

TEST(StagePlanFollowing, FinderBoxesOfPeopleFollowedAlreadyAreNotNewPeople) {
    StageRig rig(kWide);
    rig.finderFrames = 10;
    rig.world = {{kLeft}, {kMiddle}};
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 2; }, 150), 0);
    const int findersBefore = rig.findersAnswered;
    rig.steps(60);
    EXPECT_GT(rig.findersAnswered, findersBefore + 2);
    int followed = 0;
    for (const StagePerson& p : rig.tracker.people)
        followed += p.id != 0;
    EXPECT_EQ(followed, 2) << "the same two people, however often the finder sees them";
    // Boxes shorter than the smallest person looked for are nobody.
    rig.tracker.finderAnswered(&kTiny, 1);
    followed = 0;
    for (const StagePerson& p : rig.tracker.people)
        followed += p.id != 0;
    EXPECT_EQ(followed, 2);
}

TEST(StagePlanFollowing, AFinderBoxWhoseCropKeysNobodyIsIgnoredByTheNextThreeFinderRuns) {
    StageTracker t;
    t.reset(kWide);
    const FrameBox statue{0.30f, 0.20f, 0.36f, 0.55f};
    const auto followed = [&] {
        int n = 0;
        for (const StagePerson& p : t.people)
            n += p.id != 0;
        return n;
    };
    t.finderAnswered(&statue, 1);
    ASSERT_EQ(followed(), 1);
    const StageWork run = t.next(1.0f / 30);
    ASSERT_EQ(run.run, StageRun::Person);
    const std::vector<uint8_t> nobody(size_t(kPersonGridSide * kPersonGridSide), 0);
    t.personAnswered(run.id, run.window, {nobody.data(), kPersonGridSide, kPersonGridSide});
    EXPECT_EQ(followed(), 0) << "its crop keyed nobody";
    for (int i = 0; i < 3; ++i) {
        t.finderAnswered(&statue, 1);
        EXPECT_EQ(followed(), 0) << "finder run " << i + 1 << " after";
    }
    t.finderAnswered(&statue, 1);
    EXPECT_EQ(followed(), 1) << "looked at again";
}

TEST(StagePlanFollowing, FurnitureTheTilesKeyIsDroppedAtItsFirstAnswer) {
    StageRig rig(kWide);
    rig.world = {{{0.30f, 0.10f, 0.38f, 0.40f}, false}};
    ASSERT_GE(rig.stepUntil([&] { return rig.sweepsAnswered > 0; }, 100), 0);
    const StagePerson* candidate = rig.personAt(rig.world[0].box, false);
    ASSERT_NE(candidate, nullptr) << "the sweep took it for a person";
    const uint32_t id = candidate->id;
    rig.steps(rig.latency + 1);
    for (const StagePerson& p : rig.tracker.people)
        EXPECT_NE(p.id, id) << "dropped at its first answer";
    EXPECT_EQ(rig.shown(), 0);
    EXPECT_TRUE(rig.tracker.showsWholeFrame());
}

// What the sweep's grid gets wrong and a person's own answer puts right: people a desk joins
// into one region (the crop keys them apart; the one off its centre is followed too), and a lit
// wall the square net keys to the edges of any window over it (not followed, however it grows).
TEST(StagePlanFollowing, PersonAnswersMendWhatTheSweepGotWrong) {
    const FrameBox seatedLeft{0.30f, 0.02f, 0.35f, 0.22f}, seatedRight{0.42f, 0.02f, 0.47f, 0.18f};
    const FrameBox desk{0.33f, 0.02f, 0.57f, 0.08f}, wall{0.56f, 0.70f, 0.66f, 0.88f};
    struct Case {
        const char* what;
        std::vector<Thing> world;
        std::vector<FrameBox> shown;    ///< followed with an answer, each
        std::vector<FrameBox> notShown; ///< nobody shown there
    };
    const Case cases[] = {
        {"two people a desk joins",
         {{seatedLeft}, {seatedRight}, {desk, false}},
         {seatedLeft, seatedRight},
         {}},
        {"a lit wall", {{seatedLeft}, {wall, true, true}}, {seatedLeft}, {wall}},
        {"both, as in a dark hall",
         {{seatedLeft}, {seatedRight}, {desk, false}, {wall, true, true}},
         {seatedLeft, seatedRight},
         {wall}},
    };
    for (const Case& c : cases) {
        StageRig rig(4.0f / 3.0f);
        rig.world = c.world;
        rig.steps(150);
        for (const FrameBox& person : c.shown) {
            const StagePerson* p = rig.personAt(person);
            EXPECT_NE(p, nullptr) << c.what << ": somebody not followed";
            if (!p) continue;
            expectBox(person, p->box, c.what,
                      2.0f * (p->window.y1 - p->window.y0) / kPersonGridSide);
        }
        for (const FrameBox& thing : c.notShown)
            EXPECT_EQ(rig.personAt(thing), nullptr) << c.what << ": the wall is followed";
        EXPECT_EQ(rig.shown(), int(c.shown.size())) << c.what;
    }
}

TEST(StagePlanFollowing, ALostPersonIsLetGoAfterThreeEmptyAnswersNotBefore) {
    StageRig rig = followingThree(kWide);
    const uint32_t id = rig.personAt(kMiddle)->id;
    const auto followed = [&] {
        return std::any_of(std::begin(rig.tracker.people), std::end(rig.tracker.people),
                           [&](const StagePerson& p) { return p.id == id; });
    };
    rig.world.erase(rig.world.begin() + 1); // they walk off
    int emptyAnswers = 0;
    const size_t answersFrom = rig.runs.size();
    while (followed() && rig.frame < 200) {
        rig.step();
        emptyAnswers = int(std::count_if(rig.runs.begin() + long(answersFrom), rig.runs.end(),
                                         [&](const StageWork& w) { return w.id == id; }));
    }
    EXPECT_FALSE(followed());
    // The third empty answer lets go: three runs made, answered `latency` frames later.
    EXPECT_EQ(emptyAnswers, 3);
    EXPECT_EQ(rig.shown(), 2);
}

TEST(StagePlanFollowing, OneEmptyAnswerBetweenGoodOnesKeepsThePerson) {
    static std::vector<uint8_t> none(size_t(kPersonGridSide * kPersonGridSide), 0);
    StageRig rig = followingThree(kWide);
    const StagePerson* p = rig.personAt(kLeft);
    ASSERT_NE(p, nullptr);
    const uint32_t id = p->id;
    const FrameBox box = p->box;
    rig.tracker.personAnswered(id, p->window, {none.data(), kPersonGridSide, kPersonGridSide});
    rig.tracker.personAnswered(id, p->window, {none.data(), kPersonGridSide, kPersonGridSide});
    EXPECT_EQ(p->misses, 2);
    rig.steps(12); // good answers again
    ASSERT_EQ(p->id, id);
    EXPECT_EQ(p->misses, 0);
    expectBox(box, p->box, "the box where it was",
              1.5f * (p->window.y1 - p->window.y0) / kPersonGridSide);
}

TEST(StagePlanFollowing, ALateAnswerForAFreedSlotIsIgnored) {
    StageRig rig(kWide);
    rig.world = {{kMiddle}};
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 1; }, 100), 0);
    const StagePerson* p = rig.personAt(kMiddle);
    const int slot = int(p - rig.tracker.people);
    const uint32_t oldId = p->id;
    const FrameBox oldWindow = p->window;
    // They leave; someone else is found and takes the freed slot.
    rig.world = {{kLeft}};
    ASSERT_GE(rig.stepUntil([&] { return rig.personAt(kLeft) != nullptr; }, 300), 0);
    const StagePerson& now = rig.tracker.people[slot];
    ASSERT_NE(now.id, 0u);
    ASSERT_NE(now.id, oldId) << "ids are not reused";
    const StagePerson before = now;
    // An answer for the old id, keying someone in the old window, arrives late.
    std::vector<uint8_t> full(size_t(kPersonGridSide * kPersonGridSide), 255);
    rig.tracker.personAnswered(oldId, oldWindow, {full.data(), kPersonGridSide, kPersonGridSide});
    expectBox(before.box, now.box, "the slot's new person untouched");
    EXPECT_EQ(now.misses, before.misses);
    EXPECT_EQ(now.hasMatte, before.hasMatte);
}

TEST(StagePlanFollowing, AnotherPersonInTheWindowIsNotThem) {
    StageRig rig(kWide);
    const FrameBox small{0.50f, 0.30f, 0.53f, 0.45f};
    rig.world = {{small}};
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 1; }, 100), 0);
    // A larger person walks up beside them, inside their crop but off its centre.
    const FrameBox window = rig.personAt(small)->window;
    rig.world.push_back(
        {{window.x1 - 0.25f * (window.x1 - window.x0), window.y0, window.x1 + 0.1f, window.y1}});
    std::vector<uint8_t> values(size_t(kPersonGridSide * kPersonGridSide), 0);
    rig.key(window, true, values, kPersonGridSide, kPersonGridSide, window);
    const uint32_t id = rig.personAt(small)->id;
    rig.tracker.personAnswered(id, window, {values.data(), kPersonGridSide, kPersonGridSide});
    const StagePerson* p = rig.personAt(small);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, id);
    expectBox(small, p->box, "still the small one",
              1.5f * (window.x1 - window.x0) / kPersonGridSide);
    // The small one leaves: the one at the window's edge does not take their place.
    rig.world.erase(rig.world.begin());
    std::fill(values.begin(), values.end(), 0);
    rig.key(window, true, values, kPersonGridSide, kPersonGridSide, window);
    rig.tracker.personAnswered(id, window, {values.data(), kPersonGridSide, kPersonGridSide});
    EXPECT_EQ(p->misses, 1) << "nobody at the centre";
    expectBox(small, p->box, "the box kept", 1.5f * (window.x1 - window.x0) / kPersonGridSide);
}

TEST(StagePlanFollowing, TwoPeopleWhoseBoxesBecomeAlikeMergeIntoTheOlder) {
    StageRig rig(kWide);
    rig.world = {{kLeft}, {kMiddle}};
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 2; }, 150), 0);
    const uint32_t older = std::min(rig.personAt(kLeft)->id, rig.personAt(kMiddle)->id);
    // The left one walks over to stand in front of the other (0.35 of the width in 2 s):
    // their crops come to key the same shape.
    const float speed = (kMiddle.x0 - kLeft.x0) / 60;
    for (int i = 0; i < 60; ++i) {
        rig.world[0].box.x0 += speed, rig.world[0].box.x1 += speed;
        rig.step();
        if (i < 40) {
            ASSERT_EQ(rig.shown(), 2) << "two apart while walking, frame " << i;
        }
    }
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 1; }, 60), 0);
    EXPECT_EQ(rig.personAt(kMiddle)->id, older);
}

/// The window's centre x over time after the person's box jumps by `jump` frame widths, at
/// `fps`; sampled every `sampleEvery` seconds for `seconds`.
struct WindowPath {
    std::vector<float> centres; ///< the window's centre x at each sample
    float target;               ///< where the answer's box puts it
};

WindowPath windowAfterAJump(float fps, float jump, float seconds, float sampleEvery) {
    static std::vector<uint8_t> values;
    StageTracker t;
    t.reset(kWide);
    // A person found by the sweep at x 0.40..0.46 and answered there.
    const int gw = sweepGridWidth(kWide);
    values.assign(size_t(kSweepGridLines * gw), 0);
    const FrameBox start{0.40f, 0.20f, 0.46f, 0.60f};
    for (int y = 0; y < kSweepGridLines; ++y)
        for (int x = 0; x < gw; ++x)
            if (inside((x + 0.5f) / gw, (y + 0.5f) / kSweepGridLines, start))
                values[size_t(y * gw + x)] = 255;
    t.sweepAnswered({values.data(), gw, kSweepGridLines});
    const StageWork run = t.next(1 / fps);
    EXPECT_EQ(run.run, StageRun::Person);
    // Its answer: the same person moved by `jump` (a re-found box).
    FrameBox moved = start;
    moved.x0 += jump, moved.x1 += jump;
    values.assign(size_t(kPersonGridSide * kPersonGridSide), 0);
    for (int y = 0; y < kPersonGridSide; ++y)
        for (int x = 0; x < kPersonGridSide; ++x) {
            const float fx =
                run.window.x0 + (x + 0.5f) / kPersonGridSide * (run.window.x1 - run.window.x0);
            const float fy =
                run.window.y0 + (y + 0.5f) / kPersonGridSide * (run.window.y1 - run.window.y0);
            if (inside(fx, fy, moved)) values[size_t(y * kPersonGridSide + x)] = 255;
        }
    t.personAnswered(run.id, run.window, {values.data(), kPersonGridSide, kPersonGridSide});
    const StagePerson& p = t.people[run.index];
    const FrameBox target = squareWindowAround(p.box, kWide);
    std::vector<float> centres;
    const int frames = int(std::lround(seconds * fps));
    const int every = std::max(1, int(std::lround(sampleEvery * fps)));
    centres.push_back((p.window.x0 + p.window.x1) / 2);
    for (int i = 1; i <= frames; ++i) {
        t.next(1 / fps);
        if (i % every == 0) centres.push_back((p.window.x0 + p.window.x1) / 2);
    }
    return {centres, (target.x0 + target.x1) / 2};
}

TEST(StagePlanFollowing, AJumpingBoxMovesTheWindowSmoothlyAtAnyFrameRate) {
    const float jump = 0.05f; // within the crop's reach (its half-width is about 0.14)
    const WindowPath at30 = windowAfterAJump(30, jump, 1.5f, 1.0f / 30);
    const float from = at30.centres.front(), to = at30.target;
    EXPECT_NEAR(to - from, jump, 0.2f * jump) << "the answer moved the box";
    for (size_t i = 1; i < at30.centres.size(); ++i) {
        const float now = at30.centres[i], before = at30.centres[i - 1];
        EXPECT_GE(now, before) << "frame " << i << ": moving one way";
        EXPECT_LE(now, to + 1e-6f) << "frame " << i << ": no overshoot";
        EXPECT_LE(now - before, 0.2f * (to - from)) << "frame " << i << ": no jump";
    }
    EXPECT_NEAR(at30.centres.back(), to, 0.01f * jump) << "there after 1.5 s";
    EXPECT_NEAR(at30.centres[6], from + (to - from) * (1 - std::exp(-1.0f)), 0.02f * jump)
        << "63 % of the way after 0.2 s";
    // The same path in time at 60 and 24 frames a second.
    const WindowPath half = windowAfterAJump(30, jump, 1.5f, 0.5f);
    for (const float fps : {60.0f, 24.0f}) {
        const WindowPath other = windowAfterAJump(fps, jump, 1.5f, 0.5f);
        ASSERT_EQ(other.centres.size(), half.centres.size());
        for (size_t i = 0; i < other.centres.size(); ++i)
            EXPECT_NEAR(other.centres[i], half.centres[i], 0.01f * jump)
                << fps << " fps at " << 0.5f * i << " s";
    }
}

// ---- Whole frame or crops ---------------------------------------------------------------------

TEST(StagePlanWholeFrame, OnePersonFillingTheFrameKeepsTheWholeFrameAnswer) {
    // Each outlined photograph of the stage set with everyone in it followed: the single
    // people (portraits, cameraman, footballer: 0.81–0.97 of the frame tall) keep the
    // whole-frame net, which keys them better; groups, wide shots and the hall go to crops.
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    ASSERT_FALSE(cases.empty()) << error;
    for (const stage::StageCase& c : cases) {
        const int w = c.cropped ? c.crop.w : c.width, h = c.cropped ? c.crop.h : c.height;
        StageRig rig(float(w) / float(h));
        int people = 0;
        for (const stage::Polygon& outline : stage::caseOutlines(c)) {
            double x0 = w, y0 = h, x1 = 0, y1 = 0;
            for (const stage::Point& q : outline)
                x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x),
                y1 = std::max(y1, q.y);
            rig.world.push_back({boxFromPixels(x0, y0, x1, y1, w, h)});
            ++people;
        }
        const int wanted = std::min(people, 2);
        rig.stepUntil([&] { return rig.shown() >= wanted; }, 200);
        ASSERT_GE(rig.shown(), wanted) << c.name;
        EXPECT_EQ(rig.tracker.showsWholeFrame(), people == 1) << c.name;
    }
}

TEST(StagePlanWholeFrame, TheModeFollowsTheOnePersonsHeightWithSomeSlack) {
    const struct {
        const char* what;
        float startHeight, laterHeight;
        bool wholeAtStart, wholeLater;
    } cases[] = {
        {"a small performer", 0.30f, 0.30f, false, false},
        {"just under the threshold", 0.57f, 0.57f, false, false},
        {"filling the frame", 0.80f, 0.80f, true, true},
        {"filling, then a little smaller: stays", 0.65f, 0.58f, true, true},
        {"filling, then walking back", 0.80f, 0.40f, true, false},
        {"small, then stepping up close", 0.40f, 0.85f, false, true},
    };
    for (const auto& c : cases) {
        StageRig rig(kWide);
        const auto standing = [](float height) {
            return FrameBox{0.45f, 0.05f, 0.45f + height / 3, 0.05f + height};
        };
        rig.world = {{standing(c.startHeight)}};
        ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 1; }, 100), 0) << c.what;
        EXPECT_EQ(rig.tracker.showsWholeFrame(), c.wholeAtStart) << c.what;
        rig.world = {{standing(c.laterHeight)}};
        rig.steps(60);
        ASSERT_EQ(rig.shown(), 1) << c.what;
        EXPECT_EQ(rig.tracker.showsWholeFrame(), c.wholeLater) << c.what;
    }
}

TEST(StagePlanWholeFrame, WithOneFillingPersonTheWholeFrameRunsMostFramesAndTheSweepGoesOn) {
    StageRig rig(kWide);
    rig.world = {{{0.35f, 0.02f, 0.62f, 0.95f}}};
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 1; }, 100), 0);
    ASSERT_TRUE(rig.tracker.showsWholeFrame());
    const size_t from = rig.runs.size();
    const int answered = rig.sweepsAnswered;
    rig.steps(240);
    int whole = 0, tiles = 0, person = 0;
    for (size_t i = from; i < rig.runs.size(); ++i) {
        const StageWork& w = rig.runs[i];
        (w.run == StageRun::Person ? person : w.index == 0 ? whole : tiles) += 1;
    }
    EXPECT_EQ(whole, 160) << "two frames in three";
    EXPECT_EQ(person, 20) << "the person every 12 frames, to keep their box";
    EXPECT_EQ(tiles, 60);
    EXPECT_GE(rig.sweepsAnswered - answered, 2) << "someone may join: the sweep goes on";
    // Someone joins: two people, crops from then on.
    rig.world.push_back({kLeft});
    ASSERT_GE(rig.stepUntil([&] { return rig.shown() == 2; }, 200), 0);
    EXPECT_FALSE(rig.tracker.showsWholeFrame());
}

TEST(StagePlanWholeFrame, BackToTheWholeFrameItRunsAtOnce) {
    StageRig rig = followingThree(kWide);
    ASSERT_FALSE(rig.tracker.showsWholeFrame());
    rig.world.clear(); // everyone leaves
    ASSERT_GE(rig.stepUntil([&] { return rig.tracker.showsWholeFrame(); }, 200), 0);
    rig.step();
    EXPECT_EQ(rig.runs.back().run, StageRun::Sweep);
    EXPECT_EQ(rig.runs.back().index, 0) << "the key shows the whole frame: make it fresh";
}

// ---- Nothing allocated once made ---------------------------------------------------------------

TEST(StagePlanTracker, PlansAndTakesAnswersWithoutAllocating) {
    StageRig rig = followingThree(kWide);
    rig.world.push_back({{0.62f, 0.55f, 0.67f, 0.85f}});
    // The rig's own grids are made before counting; only the tracker's calls are counted.
    std::vector<uint8_t> sweepValues(rig.sweepGrid.size(), 0),
        personValues(size_t(kPersonGridSide * kPersonGridSide), 0);
    rig.key({0, 0, 1, 1}, false, sweepValues, rig.gridWidth(), kSweepGridLines, {0, 0, 1, 1});
    long allocations = 0;
    for (int i = 0; i < 120; ++i) {
        testsupport::startCountingAllocations();
        const StageWork w = rig.tracker.next(1.0f / 30);
        if (i % 40 == 39)
            rig.tracker.sweepAnswered({sweepValues.data(), rig.gridWidth(), kSweepGridLines});
        if (w.run == StageRun::Person) {
            rig.key(w.window, true, personValues, kPersonGridSide, kPersonGridSide, w.window);
            rig.tracker.personAnswered(w.id, w.window,
                                       {personValues.data(), kPersonGridSide, kPersonGridSide});
        }
        allocations += testsupport::stopCountingAllocations();
        std::fill(personValues.begin(), personValues.end(), 0);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(rig.shown(), 4);
}

} // namespace
