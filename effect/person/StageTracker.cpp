#include "effect/person/StageTracker.h"

#include "fx/Log.h"

#include <algorithm>
#include <cmath>

namespace blazonet::person {

namespace {

constexpr int kMaxRegions = 32; ///< sweep regions looked at, largest first

// How people are followed. Windows move 63 % of the way to where the box puts them in this
// many seconds, at any frame rate: a box that jumps moves the window over a few frames.
constexpr float kWindowTimeConstant = 0.2f;
constexpr int kMissesToLetGo = 3;        ///< answers in a row with nobody at the window's centre
constexpr float kNearCentre = 0.2f;      ///< how far (window sides) the person may lie from it
constexpr float kMinAnswerHeight = 0.2f; ///< of the window: anything smaller is not them
// A person's window has room around them; keyed cells reaching three or four of its sides
// are something the window cannot hold, growing with every answer (a lit wall, a lamp).
constexpr int kMaxSidesReached = 2;
constexpr float kSweepOverlap = 0.25f; ///< region on a followed box: of the smaller box
constexpr float kFinderSameIou = 0.3f; ///< a finder box this like a followed box is them
constexpr int kRejectedFinderRuns = 4; ///< a box that keyed nobody: the next 3 runs ignore it
constexpr float kMergeIou = 0.5f;      ///< two followed boxes this alike are one person
constexpr float kAnswerOverlap = 0.5f; ///< region of an answer on a followed box: of the region
constexpr int kMaxAnswerRegions = 4;   ///< regions of a person's answer looked at, largest first
// One person this tall (frame heights) is keyed better by the whole-frame net: the portraits,
// cameraman and footballer of the stage set are 0.81–0.97 tall, the people of its groups and
// wide shots at most 0.47. A person already filling the frame keeps it down to the lower one.
constexpr float kFillsFrameHeight = 0.6f, kStillFillsFrameHeight = 0.55f;
// While the whole-frame answer is the key it runs two frames in three: the third runs a
// tile, or every kWholeFramePersonEvery frames the person followed.
constexpr int kWholeFrameGapEvery = 3;
constexpr int kWholeFramePersonEvery = 12;
constexpr int kNeverRun = 1 << 20; ///< framesSinceRun of a person found but not yet run

/// The person of a crop's answer: the region holding the keyed cell nearest the grid's
/// centre, when that cell lies near it and the region is tall enough. Normalised over the grid.
bool regionAtCentre(const MatteGrid& g, RegionScratch& s, FrameBox& out) {
    const int nearest = keyedCellNearCentre(g, kNearCentre);
    if (nearest < 0) return false;
    const CellBox cells = regionHolding(g, nearest, s);
    if (float(cells.y1 + 1 - cells.y0) < kMinAnswerHeight * float(g.height)) return false;
    if (sidesReached(cells, g) > kMaxSidesReached) return false; // a wall or a lamp, not them
    out = normalised(cells, g);
    return true;
}

/// Frames between a followed person's runs with `followed` people: the sweep keeps at
/// least two frames of every round (with three people: each every 5 frames, the sweep 2 in 5).
int personInterval(int followed) {
    return followed + std::max(2, (followed + 1) / 2);
}

/// Two followed people whose boxes became alike are one: the older stays.
void mergeAlike(StageTracker& t, StagePerson& person) {
    for (StagePerson& other : t.people) {
        if (&other == &person || other.id == 0 || !other.hasMatte) continue;
        if (iou(person.box, other.box) < kMergeIou) continue;
        StagePerson& younger = other.id > person.id ? other : person;
        younger = StagePerson{};
        if (person.id == 0) return;
    }
}

/// Starts following `box` in a free slot, if there is one: it is run next and shown once
/// its own answer keys someone at its centre.
void followCandidate(StageTracker& t, const FrameBox& box, bool fromFinder = false) {
    for (StagePerson& p : t.people) {
        if (p.id != 0) continue;
        p = StagePerson{};
        p.id = t.nextId++;
        if (t.nextId == 0) t.nextId = 1;
        p.box = box;
        p.window = p.matteWindow = squareWindowAround(p.box, t.aspect);
        p.framesSinceRun = kNeverRun;
        p.fromFinder = fromFinder;
        return;
    }
}

/// Whether most of `box` lies in the box of someone followed.
bool mostlyFollowed(const StageTracker& t, const FrameBox& box) {
    for (const StagePerson& p : t.people)
        if (p.id != 0 && intersection(p.box, box) > kAnswerOverlap * area(box)) return true;
    return false;
}

/// The regions of a person's answer away from its centre, whole inside its window, that lie
/// mostly outside everyone followed: someone beside them whom the sweep missed or merged with
/// them. Candidates their own crops confirm or drop.
void followNeighbours(StageTracker& t, const FrameBox& window, const MatteGrid& answer) {
    FrameBox regions[kMaxAnswerRegions];
    const int count = gridRegions(answer, kMinAnswerHeight, regions, kMaxAnswerRegions, t.scratch);
    for (int r = 0; r < count; ++r) {
        const FrameBox& cells = regions[r]; // someone the window cuts is the sweep's to find
        if (cells.x0 <= 0 || cells.y0 <= 0 || cells.x1 >= 1 || cells.y1 >= 1) continue;
        const FrameBox box = clippedToFrame(onFrame(cells, window));
        if (height(box) < kMinPersonHeight || mostlyFollowed(t, box)) continue;
        followCandidate(t, box);
    }
}

/// Boxes where someone may be: those matching someone followed say they are still there
/// (their own answers give the better box); the rest become candidates. A sweep region may
/// merge neighbours, so any good overlap with someone the sweep found matches; a finder box
/// is one person, so it matches only a box much like its own (someone inside a followed group
/// is someone new), and a region on someone it found matches them only when it lies mostly
/// inside their box (a region reaching beyond them may hold someone beside them).
void noticeBoxes(StageTracker& t, const FrameBox* boxes, int count, bool onePersonEach) {
    for (int r = 0; r < count; ++r) {
        bool known = false;
        for (StagePerson& p : t.people) {
            if (p.id == 0) continue;
            const float smaller = std::min(area(p.box), area(boxes[r]));
            const float common = intersection(p.box, boxes[r]);
            const bool same = onePersonEach || p.fromFinder
                                  ? iou(p.box, boxes[r]) >= kFinderSameIou ||
                                        (!onePersonEach && common > kAnswerOverlap * area(boxes[r]))
                                  : common > kSweepOverlap * smaller;
            if (same) {
                p.misses = 0;
                known = true;
            }
        }
        if (!known) followCandidate(t, boxes[r], onePersonEach);
    }
}

/// Whether a finder box is much like one whose crop keyed nobody lately.
bool wasRejected(const StageTracker& t, const FrameBox& box) {
    for (int i = 0; i < kMaxRejected; ++i)
        if (t.rejectedRuns[i] > 0 && iou(t.rejected[i], box) >= kMergeIou) return true;
    return false;
}

/// Remembers a finder candidate's box that keyed nobody, in place of the one ignored longest.
void rememberRejected(StageTracker& t, const FrameBox& box) {
    int slot = 0;
    for (int i = 1; i < kMaxRejected; ++i)
        if (t.rejectedRuns[i] < t.rejectedRuns[slot]) slot = i;
    t.rejected[slot] = box;
    t.rejectedRuns[slot] = kRejectedFinderRuns;
}

/// Whether the one person shown is large enough for the whole-frame answer; on a change to
/// it, the whole frame runs next.
void updateFillsFrame(StageTracker& t, bool wholeFrameBefore) {
    const StagePerson* only = nullptr;
    int shown = 0;
    for (const StagePerson& p : t.people)
        if (p.id != 0 && p.hasMatte) {
            ++shown;
            only = &p;
        }
    const float needed =
        only && only->id == t.fillsFrame ? kStillFillsFrameHeight : kFillsFrameHeight;
    t.fillsFrame = shown == 1 && height(only->box) >= needed ? only->id : 0;
    if (t.showsWholeFrame() && !wholeFrameBefore) t.wholeFrameRuns = 0; // the whole frame next
}

} // namespace

void StageTracker::reset(float frameAspect) {
    aspect = usableAspect(frameAspect);
    for (StagePerson& p : people)
        p = StagePerson{};
    sweepCount = sweepWindows(aspect, sweep);
    sweepNext = 0;
    fillsFrame = 0;
    wholeFrameRuns = 0;
    for (int& runs : rejectedRuns)
        runs = 0;
}

StageWork StageTracker::sweepRun(int index) const {
    StageWork work{StageRun::Sweep, index, 0, sweep[index]};
    work.endsSweep = index == sweepCount - 1;
    return work;
}

StageWork StageTracker::next(float deltaTime) {
    if (sweepCount == 0) reset(aspect);
    const float follow = 1.0f - std::exp(-std::max(deltaTime, 0.0f) / kWindowTimeConstant);
    int longest = -1, followed = 0;
    for (int i = 0; i < kMaxPeople; ++i) {
        StagePerson& p = people[i];
        if (p.id == 0) continue;
        ++followed;
        p.framesSinceRun = std::min(p.framesSinceRun + 1, kNeverRun);
        p.window = mix(p.window, squareWindowAround(p.box, aspect), follow);
        if (longest < 0 || p.framesSinceRun > people[longest].framesSinceRun) longest = i;
    }
    const int waited = longest >= 0 ? people[longest].framesSinceRun : 0;
    const auto runPerson = [&]() {
        StagePerson& p = people[longest];
        p.framesSinceRun = 0;
        p.matteWindow = p.window;
        return StageWork{StageRun::Person, longest, p.id, p.window};
    };
    const auto runSweep = [&](int index) {
        sweepNext = (index + 1) % sweepCount;
        return sweepRun(index);
    };
    if (waited >= kNeverRun) return runPerson(); // someone just found: look at them now
    if (showsWholeFrame()) {
        const bool gap = wholeFrameRuns++ % kWholeFrameGapEvery == kWholeFrameGapEvery - 1;
        if (!gap || sweepCount < 2) return sweepRun(0);
        if (waited >= kWholeFramePersonEvery) return runPerson();
        return runSweep(std::max(sweepNext, 1)); // the whole frame runs on its own frames
    }
    if (longest >= 0 && waited >= personInterval(followed)) return runPerson();
    return runSweep(sweepNext);
}

void StageTracker::sweepAnswered(const MatteGrid& grid) {
    if (!usableGrid(grid)) {
        fx::logItem(fx::LogItem::StageSweepIgnored,
                    {std::to_string(grid.width), std::to_string(grid.height)});
        return;
    }
    FrameBox regions[kMaxRegions];
    const int count = gridRegions(grid, kMinPersonHeight, regions, kMaxRegions, scratch);
    noticeBoxes(*this, regions, count, false);
}

void StageTracker::finderAnswered(const FrameBox* boxes, int count) {
    for (int& runs : rejectedRuns)
        runs = std::max(runs - 1, 0);
    FrameBox tall[kMaxRegions];
    int kept = 0;
    for (int i = 0; i < count && kept < kMaxRegions; ++i)
        if (height(boxes[i]) >= kMinPersonHeight && !wasRejected(*this, boxes[i]))
            tall[kept++] = boxes[i];
    noticeBoxes(*this, tall, kept, true);
}

void StageTracker::personAnswered(uint32_t id, const FrameBox& window, const MatteGrid& answer) {
    StagePerson* person = nullptr;
    for (StagePerson& p : people)
        if (id != 0 && p.id == id) person = &p;
    if (!person) return; // let go since the run: a late answer
    if (!usableGrid(answer)) {
        fx::logItem(fx::LogItem::StageAnswerIgnored,
                    {std::to_string(answer.width), std::to_string(answer.height)});
        return;
    }
    const bool wholeFrameBefore = showsWholeFrame();
    FrameBox box;
    if (regionAtCentre(answer, scratch, box)) {
        person->box = clippedToFrame(onFrame(box, window));
        person->misses = 0;
        person->hasMatte = true;
        mergeAlike(*this, *person);
        followNeighbours(*this, window, answer);
    } else if (!person->hasMatte || ++person->misses >= kMissesToLetGo) {
        // A candidate whose own crop keys nobody was furniture the tiles keyed, or someone
        // the square net cannot key there.
        if (!person->hasMatte && person->fromFinder) rememberRejected(*this, person->box);
        *person = StagePerson{};
    }
    updateFillsFrame(*this, wholeFrameBefore);
}

bool StageTracker::showsWholeFrame() const {
    int shown = 0;
    bool fills = false;
    for (const StagePerson& p : people)
        if (p.id != 0 && p.hasMatte) {
            ++shown;
            fills = p.id == fillsFrame;
        }
    return shown == 0 || (shown == 1 && fills);
}

} // namespace blazonet::person
