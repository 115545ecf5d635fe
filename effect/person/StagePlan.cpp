#include "effect/person/StagePlan.h"

#include "fx/Log.h"

#include <algorithm>
#include <cmath>

namespace blazonet::person {

namespace {

constexpr int kSweepRows = 3;
constexpr int kMaxTilesAlong = (kMaxSweepWindows - 1) / kSweepRows; ///< on the long side
constexpr uint8_t kKeyedValue = 128;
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

float usableAspect(float aspect) {
    return std::isfinite(aspect) && aspect > 0 ? aspect : 1.0f;
}

bool usableGrid(const MatteGrid& g) {
    return g.values && g.width > 0 && g.height > 0 &&
           g.width * g.height <= kSweepGridLines * kSweepGridMaxWidth;
}

float height(const FrameBox& b) {
    return b.y1 - b.y0;
}
float area(const FrameBox& b) {
    return std::max(0.0f, b.x1 - b.x0) * std::max(0.0f, height(b));
}

float intersection(const FrameBox& a, const FrameBox& b) {
    return area(
        {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)});
}

float iou(const FrameBox& a, const FrameBox& b) {
    const float common = intersection(a, b);
    const float both = area(a) + area(b) - common;
    return both > 0 ? common / both : 0.0f;
}

FrameBox mix(const FrameBox& from, const FrameBox& to, float t) {
    return {from.x0 + (to.x0 - from.x0) * t, from.y0 + (to.y0 - from.y0) * t,
            from.x1 + (to.x1 - from.x1) * t, from.y1 + (to.y1 - from.y1) * t};
}

/// Tiles of side `side` along `length` overlapping by at least half, at most kMaxTilesAlong.
int tilesAlong(double length, double side) {
    const int count = int(std::ceil((length - side) / (side / 2) - 1e-6)) + 1;
    return std::clamp(count, 1, kMaxTilesAlong);
}

/// Where tile `i` of `count` starts: spread evenly from edge to edge.
double tileStart(double length, double side, int i, int count) {
    return count > 1 ? (length - side) * i / (count - 1) : (length - side) / 2;
}

/// Inclusive cell bounds of a region.
struct CellBox {
    int x0, y0, x1, y1;
};

/// Labels the keyed cells 4-connected to `start` with `label`; returns their bounds.
CellBox fillRegion(const MatteGrid& g, int start, int label, RegionScratch& s) {
    CellBox box{g.width, g.height, -1, -1};
    int top = 0;
    s.stack[top++] = start;
    s.labels[start] = label;
    while (top > 0) {
        const int i = s.stack[--top];
        const int x = i % g.width, y = i / g.width;
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= g.width || ny[k] >= g.height) continue;
            const int j = ny[k] * g.width + nx[k];
            if (g.values[j] >= kKeyedValue && s.labels[j] == 0) {
                s.labels[j] = label;
                s.stack[top++] = j;
            }
        }
    }
    return box;
}

FrameBox normalised(const CellBox& c, const MatteGrid& g) {
    return {float(c.x0) / float(g.width), float(c.y0) / float(g.height),
            float(c.x1 + 1) / float(g.width), float(c.y1 + 1) / float(g.height)};
}

int cellArea(const CellBox& c) {
    return (c.x1 + 1 - c.x0) * (c.y1 + 1 - c.y0);
}

/// `box` (normalised over `window`) on the frame.
FrameBox onFrame(const FrameBox& box, const FrameBox& window) {
    const float w = window.x1 - window.x0, h = window.y1 - window.y0;
    return {window.x0 + box.x0 * w, window.y0 + box.y0 * h, window.x0 + box.x1 * w,
            window.y0 + box.y1 * h};
}

FrameBox clippedToFrame(const FrameBox& b) {
    return {std::clamp(b.x0, 0.0f, 1.0f), std::clamp(b.y0, 0.0f, 1.0f),
            std::clamp(b.x1, 0.0f, 1.0f), std::clamp(b.y1, 0.0f, 1.0f)};
}

/// How many of the grid's four sides the region reaches.
int sidesReached(const CellBox& c, const MatteGrid& g) {
    return int(c.x0 == 0) + int(c.y0 == 0) + int(c.x1 == g.width - 1) + int(c.y1 == g.height - 1);
}

/// The person of a crop's answer: the region holding the keyed cell nearest the grid's
/// centre, when that cell lies near it and the region is tall enough. Normalised over the grid.
bool regionAtCentre(const MatteGrid& g, RegionScratch& s, FrameBox& out) {
    int nearest = -1;
    float best = kNearCentre * kNearCentre;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            if (g.values[y * g.width + x] < kKeyedValue) continue;
            const float dx = (float(x) + 0.5f) / float(g.width) - 0.5f;
            const float dy = (float(y) + 0.5f) / float(g.height) - 0.5f;
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                nearest = y * g.width + x;
            }
        }
    if (nearest < 0) return false;
    std::fill_n(s.labels, g.width * g.height, 0);
    const CellBox cells = fillRegion(g, nearest, 1, s);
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
void followCandidate(StageTracker& t, const FrameBox& box) {
    for (StagePerson& p : t.people) {
        if (p.id != 0) continue;
        p = StagePerson{};
        p.id = t.nextId++;
        if (t.nextId == 0) t.nextId = 1;
        p.box = box;
        p.window = p.matteWindow = squareWindowAround(p.box, t.aspect);
        p.framesSinceRun = kNeverRun;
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

int sweepGridWidth(float aspect) {
    const float cells = std::round(float(kSweepGridLines) * usableAspect(aspect));
    return int(std::clamp(cells, 8.0f, float(kSweepGridMaxWidth)));
}

FrameBox squareWindowAround(const FrameBox& person, float aspect) {
    const float a = usableAspect(aspect);
    // Sides in frame heights: a width of 1 is `a` heights.
    const float side = kCropScale * std::max((person.x1 - person.x0) * a, height(person));
    const float cx = (person.x0 + person.x1) / 2, cy = (person.y0 + person.y1) / 2;
    return {cx - side / (2 * a), cy - side / 2, cx + side / (2 * a), cy + side / 2};
}

int sweepWindows(float aspect, FrameBox (&out)[kMaxSweepWindows]) {
    const double a = usableAspect(aspect);
    // In frame heights; past 5:1 the tiles grow so that the few there are still cover.
    const double side =
        std::max(std::min(a, 1.0) * 2 / (kSweepRows + 1), std::max(a, 1.0) / kMaxTilesAlong);
    const int across = tilesAlong(a, side), down = tilesAlong(1.0, side);
    out[0] = {0, 0, 1, 1};
    int count = 1;
    for (int row = 0; row < down; ++row) { // top row first, as one reads
        const double top = 1.0 - tileStart(1.0, side, row, down);
        for (int column = 0; column < across; ++column) {
            const double left = tileStart(a, side, column, across);
            out[count++] = {float(left / a), float(top - side), float((left + side) / a),
                            float(top)};
        }
    }
    return count;
}

int gridRegions(const MatteGrid& grid, float minHeight, FrameBox* out, int capacity,
                RegionScratch& scratch) {
    if (!usableGrid(grid) || capacity <= 0) return 0;
    const int cells = grid.width * grid.height;
    std::fill_n(scratch.labels, cells, 0);
    int count = 0, label = 0;
    for (int start = 0; start < cells; ++start) {
        if (grid.values[start] < kKeyedValue || scratch.labels[start] != 0) continue;
        const CellBox region = fillRegion(grid, start, ++label, scratch);
        if (float(region.y1 + 1 - region.y0) < minHeight * float(grid.height) - 1e-3f) continue;
        // Kept largest first: after every region at least as large, found earlier.
        const int size = cellArea(region);
        int at = count;
        while (at > 0) {
            const FrameBox& b = out[at - 1];
            const int before = int(std::lround((b.x1 - b.x0) * float(grid.width))) *
                               int(std::lround(height(b) * float(grid.height)));
            if (before >= size) break;
            --at;
        }
        if (at >= capacity) continue;
        count = std::min(count + 1, capacity);
        for (int i = count - 1; i > at; --i)
            out[i] = out[i - 1];
        out[at] = normalised(region, grid);
    }
    return count;
}

void StageTracker::reset(float frameAspect) {
    aspect = usableAspect(frameAspect);
    for (StagePerson& p : people)
        p = StagePerson{};
    sweepCount = sweepWindows(aspect, sweep);
    sweepNext = 0;
    fillsFrame = 0;
    wholeFrameRuns = 0;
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
        return StageWork{StageRun::Sweep, index, 0, sweep[index]};
    };
    if (waited >= kNeverRun) return runPerson(); // someone just found: look at them now
    if (showsWholeFrame()) {
        const bool gap = wholeFrameRuns++ % kWholeFrameGapEvery == kWholeFrameGapEvery - 1;
        if (!gap || sweepCount < 2) return StageWork{StageRun::Sweep, 0, 0, sweep[0]};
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
    for (int r = 0; r < count; ++r) {
        bool known = false;
        for (StagePerson& p : people) {
            if (p.id == 0) continue;
            const float smaller = std::min(area(p.box), area(regions[r]));
            if (intersection(p.box, regions[r]) > kSweepOverlap * smaller) {
                p.misses = 0; // still there; the person's own answers give the better box
                known = true;
            }
        }
        if (!known) followCandidate(*this, regions[r]);
    }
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
        // A candidate whose own crop keys nobody was furniture the tiles keyed.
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
