// The person key's reach on real photographs with hand-drawn outlines (tests/stage): the
// table itself, how a key is scored against it, the crop-and-paste geometry the per-person
// path uses, and the key through plugMain on the built plug-in before and after it follows people.
#include "stage/KeyScore.h"
#include "stage/PluginKey.h"
#include "stage/PersonCrops.h"
#include "stage/PoseDetector.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include "support/EffectHarness.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace stage;

namespace {

// ---- The outline table -------------------------------------------------------------------

TEST(StageTable, CommittedOutlinesCoverEveryKindOfShot) {
    std::string error;
    const std::vector<StageCase> cases = loadStageCases(error);
    ASSERT_FALSE(cases.empty()) << error;
    std::map<std::string, int> people;
    std::set<std::string> names;
    int total = 0;
    for (const StageCase& c : cases) {
        EXPECT_TRUE(names.insert(c.name).second) << "case named twice: " << c.name;
        people[c.kind] += int(c.people.size());
        total += int(c.people.size());
    }
    EXPECT_GE(cases.size(), 8u);
    EXPECT_GE(total, 30);
    for (const char* kind : {"portrait", "single", "group", "wide", "dark"})
        EXPECT_GT(people[kind], 0) << "no " << kind << " shot";
}

struct BadTable {
    const char* text;
    const char* says; ///< part of the message
};

TEST(StageTable, MalformedEntriesNameTheirLine) {
    const std::string image = "image a x.png 10x10 kind=single\n";
    const BadTable cases[] = {
        {"person p: 1,1 2,2 1,2\n", "line 1: a person before any image"},
        {"image a x.png 10by10 kind=single\n", "line 1: bad size"},
        {"image a x.png 10x10 kind=crowd\nperson p: 1,1 2,2 1,2\n", "line 1: kind must be"},
        {"image a x.png 10x10 kind=single crop=5,5,6,2\n", "line 1: crop outside"},
        {"image a x.png 10x10 kind=single light=1,2,3\n", "line 1: bad option light=1,2,3"},
        {"image a x.png 10x10 kind=single\nperson p: 1,1 2,2\n", "line 2: an outline needs three"},
        {"image a x.png 10x10 kind=single\nperson p: 1,1 2,2 11,2\n", "line 2: point 11,2 outside"},
        {"image a x.png 10x10 kind=single\nperson p: 1,1 2,x 3,2\n", "line 2: bad point 2,x"},
        {"image a x.png 10x10 kind=single\nperson p 1,1 2,2 3,2\n", "line 2: expected: person"},
        {"image a x.png 10x10 kind=single\n", "a: no person outlined"},
        {"photo a\n", "line 1: unknown entry photo"},
    };
    for (const BadTable& c : cases) {
        std::vector<StageCase> parsed;
        std::string error;
        EXPECT_FALSE(parseStageCases(c.text, parsed, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
    }
    std::vector<StageCase> parsed;
    std::string error;
    ASSERT_TRUE(parseStageCases("# comment\n" + image + "person p: 1,1 4,1 4,3\n", parsed, error))
        << error;
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].people.size(), 1u);
    EXPECT_EQ(parsed[0].people[0].label, "p");
    EXPECT_DOUBLE_EQ(parsed[0].people[0].outline[1].x, 4.0);
}

TEST(StageTable, CropShiftsOutlinesAndLightIsRead) {
    std::vector<StageCase> parsed;
    std::string error;
    ASSERT_TRUE(parseStageCases("image a x.png 20x10 kind=dark crop=4,2,10,8 "
                                "light=0.5,0.25,0.3,1,0.5,0\nperson p: 5,3 9,3 9,7\n",
                                parsed, error))
        << error;
    const std::vector<Polygon> o = caseOutlines(parsed[0]);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_DOUBLE_EQ(o[0][0].x, 1.0);
    EXPECT_DOUBLE_EQ(o[0][0].y, 1.0);
    EXPECT_TRUE(parsed[0].lit);
    EXPECT_DOUBLE_EQ(parsed[0].light.cy, 0.25);
    EXPECT_DOUBLE_EQ(parsed[0].light.g, 0.5);
}

// ---- Scoring -----------------------------------------------------------------------------

TEST(StageScore, RasteriseTakesPixelCentresInside) {
    // Corners on pixel edges: exactly the 4 × 3 pixels 2..5 × 2..4.
    const Mask box = rasterise({{2, 2}, {6, 2}, {6, 5}, {2, 5}}, 8, 8);
    int count = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 4;
            EXPECT_EQ(box.at(x, y), inside ? 1 : 0) << x << "," << y;
            count += box.at(x, y);
        }
    EXPECT_EQ(count, 12);
    // A right triangle of legs 40: about half of 1600 pixels, none beyond its hypotenuse.
    const Mask tri = rasterise({{0, 0}, {40, 0}, {0, 40}}, 50, 50);
    int n = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            n += tri.at(x, y);
            if (x + y + 1 > 40) {
                EXPECT_EQ(tri.at(x, y), 0) << x << "," << y;
            }
        }
    EXPECT_NEAR(n, 800, 25);
    // Outlines reaching past the picture are clipped.
    const Mask off = rasterise({{-5, -5}, {3, -5}, {3, 3}, {-5, 3}}, 4, 4);
    EXPECT_EQ(off.at(2, 2), 1);
    EXPECT_EQ(off.at(3, 3), 0);
}

struct ScoreCase {
    const char* what;
    int keyX0, keyY0, keyX1, keyY1; ///< keyed rectangle [x0, x1) × [y0, y1) on 20 × 10
    double iou, outside;
    std::vector<double> covered;
};

TEST(StageScore, IouFoundAndOutside) {
    // Two people: columns 0..4 and 10..14, rows 0..9 of a 20 × 10 frame.
    const std::vector<Mask> people = {rasterise({{0, 0}, {5, 0}, {5, 10}, {0, 10}}, 20, 10),
                                      rasterise({{10, 0}, {15, 0}, {15, 10}, {10, 10}}, 20, 10)};
    const ScoreCase cases[] = {
        {"nothing keyed", 0, 0, 0, 0, 0.0, 0.0, {0, 0}},
        {"exactly both", -1, -1, -1, -1, 1.0, 0.0, {1, 1}},
        {"one blob over both", 0, 0, 15, 10, 100.0 / 150.0, 50.0 / 200.0, {1, 1}},
        {"top half of everything", 0, 0, 20, 5, 50.0 / 150.0, 50.0 / 200.0, {0.5, 0.5}},
        {"first person, a sliver of the second",
         0,
         0,
         12,
         4,
         28.0 / 120.0,
         20.0 / 200.0,
         {0.4, 0.16}},
        {"background only", 5, 0, 10, 10, 0.0, 50.0 / 200.0, {0, 0}},
    };
    for (const ScoreCase& c : cases) {
        Mask keyed{20, 10, std::vector<uint8_t>(200, 0)};
        if (c.keyX0 < 0)
            for (size_t i = 0; i < keyed.v.size(); ++i)
                keyed.v[i] = people[0].v[i] | people[1].v[i];
        for (int y = std::max(0, c.keyY0); y < c.keyY1; ++y)
            for (int x = std::max(0, c.keyX0); x < c.keyX1; ++x)
                keyed.v[size_t(y) * 20 + size_t(x)] = 1;
        const KeyScore s = scoreKey(keyed, people);
        EXPECT_NEAR(s.iou, c.iou, 1e-12) << c.what;
        EXPECT_NEAR(s.outside, c.outside, 1e-12) << c.what;
        ASSERT_EQ(s.covered.size(), 2u) << c.what;
        int found = 0;
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(s.covered[k], c.covered[k], 1e-12) << c.what << " person " << k;
            found += c.covered[k] >= kFoundShare;
        }
        EXPECT_EQ(s.found, found) << c.what;
    }
}

TEST(StageScore, KeyedPixelsThresholdInclusive) {
    const Mask m = keyedPixels({0.0f, 0.49f, 0.5f, 1.0f}, 2, 2);
    EXPECT_EQ(m.v, (std::vector<uint8_t>{0, 0, 1, 1}));
}

// ---- Cutting at the person's own scale ------------------------------------------------------

TEST(StageCrops, SquareWindowCentredOnTheLargerSide) {
    const Window tall = squareWindowAround({{10, 20}, {30, 20}, {30, 100}, {10, 100}});
    EXPECT_DOUBLE_EQ(tall.w, 100.0);
    EXPECT_DOUBLE_EQ(tall.h, 100.0);
    EXPECT_DOUBLE_EQ(tall.x + tall.w / 2, 20.0);
    EXPECT_DOUBLE_EQ(tall.y + tall.h / 2, 60.0);
    const Window lying = squareWindowAround({{0, 0}, {40, 0}, {40, 8}}, 2.0);
    EXPECT_DOUBLE_EQ(lying.w, 80.0);
    EXPECT_DOUBLE_EQ(lying.y + lying.h / 2, 4.0);
}

refnet::Tensor filled(int size, double v) {
    refnet::Tensor t = refnet::zeros({size, size, 1});
    for (double& x : t.v)
        x = v;
    return t;
}

TEST(StageCrops, PasteKeepsTheLargerAnswerAndStaysInItsWindow) {
    const int w = 40, h = 20;
    std::vector<float> matte(size_t(w) * h, 0.0f);
    pasteMax(matte, w, h, filled(4, 0.9), {2, 2, 16, 16});
    // A later crop that answers 0 where it overlaps must not erase the first person.
    pasteMax(matte, w, h, filled(4, 0.0), {10, 0, 20, 20});
    // One that answers 0.3 raises only what was lower.
    pasteMax(matte, w, h, filled(4, 0.3), {12, 4, 20, 20});
    const auto at = [&](int x, int y) { return matte[size_t(y) * w + size_t(x)]; };
    EXPECT_FLOAT_EQ(at(2, 2), 0.9f);   // first window's corner pixel
    EXPECT_FLOAT_EQ(at(17, 17), 0.9f); // overlap of all three: the largest
    EXPECT_FLOAT_EQ(at(25, 10), 0.3f); // third window only
    EXPECT_FLOAT_EQ(at(1, 1), 0.0f);   // outside every window
    EXPECT_FLOAT_EQ(at(35, 2), 0.0f);  // inside only the window that answered 0
    // A gradient answer lands the right way round: left column low, right column high.
    refnet::Tensor ramp = refnet::zeros({2, 2, 1});
    ramp.at(0, 1, 0) = ramp.at(1, 1, 0) = 1.0;
    std::vector<float> m2(size_t(w) * h, 0.0f);
    pasteMax(m2, w, h, ramp, {0, 0, 20, 20});
    EXPECT_FLOAT_EQ(m2[0], 0.0f);
    EXPECT_FLOAT_EQ(m2[19], 1.0f);
    EXPECT_NEAR(m2[10], 0.55f, 1e-6f); // half-pixel centres: (10.5 / 20) · 2 − 0.5 = 0.55
}

TEST(StageCrops, WindowInputIsBlackBeyondThePicture) {
    Picture p{4, 4, std::vector<uint8_t>(64, 255)};
    const refnet::Tensor t = windowInput(p, {-4, 0, 8, 8}, {2, 2, 3});
    // Left half of the window lies left of the picture; the lower half below it.
    EXPECT_DOUBLE_EQ(t.at(0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(t.at(0, 1, 1), 1.0);
    EXPECT_DOUBLE_EQ(t.at(1, 1, 2), 0.0);
}

struct TileCase {
    int w, h, rows;
    size_t columns, lines;
};

TEST(StageCrops, TilesAreSquareOverlapByHalfAndCoverTheFrame) {
    // Columns: ceil((w − side) / (side / 2)) + 1, so no step exceeds half a tile.
    const TileCase cases[] = {
        {576, 432, 3, 5, 3},  {1920, 1080, 3, 7, 3}, {400, 400, 3, 3, 3},
        {300, 900, 3, 3, 11}, {100, 100, 1, 1, 1},
    };

    for (const TileCase& c : cases) {
        const std::vector<Window> tiles = tileWindows(c.w, c.h, c.rows);
        ASSERT_EQ(tiles.size(), c.columns * c.lines) << c.w << "x" << c.h;
        const double side = tiles[0].w;
        EXPECT_DOUBLE_EQ(side, 2.0 * std::min(c.w, c.h) / (c.rows + 1));
        EXPECT_DOUBLE_EQ(tiles.front().x, 0.0);
        EXPECT_DOUBLE_EQ(tiles.front().y, 0.0);
        EXPECT_NEAR(tiles.back().x + side, c.w, 1e-9);
        EXPECT_NEAR(tiles.back().y + side, c.h, 1e-9);
        for (size_t i = 1; i < c.columns; ++i) // neighbours overlap by at least half a tile
            EXPECT_LE(tiles[i].x - tiles[i - 1].x, side / 2 + 1e-9) << c.w << "x" << c.h;
        for (const Window& t : tiles)
            EXPECT_DOUBLE_EQ(t.h, side);
    }
}

// ---- The person detector's CPU side -----------------------------------------------------------

TEST(StagePoseDetector, AnchorsInTheHeadsOrder) {
    const std::vector<Anchor> a = poseAnchors();
    ASSERT_EQ(a.size(), 2254u); // 28² · 2 + 14² · 2 + 7² · 6
    EXPECT_DOUBLE_EQ(a[0].x, 0.5 / 28);
    EXPECT_DOUBLE_EQ(a[1].x, 0.5 / 28); // two anchors share a cell
    EXPECT_DOUBLE_EQ(a[2].x, 1.5 / 28);
    EXPECT_DOUBLE_EQ(a[56].y, 1.5 / 28); // the second row
    EXPECT_DOUBLE_EQ(a[1568].x, 0.5 / 14);
    EXPECT_DOUBLE_EQ(a[1568 + 392].y, 0.5 / 7);
    EXPECT_DOUBLE_EQ(a[2253].x, 6.5 / 7);
    EXPECT_DOUBLE_EQ(a[2253].y, 6.5 / 7);
}

TEST(StagePoseDetector, DecodeScalesBy224FromTheAnchorAndKeepsTheScoresAbove) {
    const std::vector<Anchor> anchors = {{0.25, 0.5}, {0.75, 0.5}, {0.5, 0.5}};
    // Logit 2 passes (0.88), −1 does not (0.27), 1000 is clipped to a score of 1.
    const std::vector<double> logits = {2.0, -1.0, 1000.0};
    std::vector<double> r(3 * kPoseValues, 0.0);
    r[0] = 22.4;              // face x: +0.1
    r[1] = -44.8;             // face y: −0.2
    r[2] = 56.0;              // w 0.25
    r[3] = 112.0;             // h 0.5
    r[4] = 0.0, r[5] = 67.2;  // hip centre 0.3 below the anchor
    r[6] = 0.0, r[7] = -22.4; // circle point 0.1 above the anchor
    const std::vector<PoseDetection> d = decodePoses(logits, r, anchors);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].score, 1 / (1 + std::exp(-2.0)), 1e-12);
    EXPECT_NEAR(d[0].x, 0.35, 1e-12);
    EXPECT_NEAR(d[0].y, 0.3, 1e-12);
    EXPECT_NEAR(d[0].w, 0.25, 1e-12);
    EXPECT_NEAR(d[0].h, 0.5, 1e-12);
    EXPECT_NEAR(d[0].centre().y, 0.8, 1e-12);
    EXPECT_NEAR(d[0].radius(), 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(d[1].score, 1 / (1 + std::exp(-100.0)));
    EXPECT_DOUBLE_EQ(d[1].x, 0.5);
}

PoseDetection face(double score, double x, double y, double size) {
    PoseDetection d;
    d.score = score;
    d.x = x, d.y = y, d.w = d.h = size;
    d.keypoints[0] = {x, y + 2 * size};
    return d;
}

TEST(StagePoseDetector, SuppressionMergesOverlapsWeightedAndKeepsSeparatePeople) {
    // Two overlapping boxes of one person (IoU 0.6) and a second person far away.
    const std::vector<PoseDetection> kept = suppressPoses(
        {face(0.6, 0.5, 0.5, 0.2), face(0.9, 0.55, 0.5, 0.2), face(0.7, 0.1, 0.1, 0.1)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_DOUBLE_EQ(kept[0].score, 0.9);
    EXPECT_NEAR(kept[0].x, (0.9 * 0.55 + 0.6 * 0.5) / 1.5, 1e-12);
    EXPECT_NEAR(kept[0].keypoints[0].y, 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(kept[1].x, 0.1);
    // Below the overlap threshold both stay.
    EXPECT_EQ(suppressPoses({face(0.9, 0.5, 0.5, 0.2), face(0.8, 0.65, 0.5, 0.2)}).size(), 2u);
    EXPECT_NEAR(faceIou(face(1, 0.5, 0.5, 0.2), face(1, 0.55, 0.5, 0.2)), 0.15 / 0.25, 1e-12);
    EXPECT_TRUE(suppressPoses({}).empty());
}

TEST(StageCrops, KeyedRegionsAreConnectedBoxesTallEnough) {
    // 8 × 6: a 2 × 4 block, a diagonal pair (two regions under 4-connectivity), a 1-pixel dot.
    const int w = 8, h = 6;
    std::vector<uint8_t> keyed(size_t(w * h), 0);
    const auto set = [&](int x, int y) { keyed[size_t(y * w + x)] = 1; };
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 3; ++x)
            set(x, y);
    set(5, 0), set(6, 1), set(7, 5);
    const std::vector<Polygon> all = keyedRegions(keyed, w, h, 1);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_DOUBLE_EQ(all[0][0].x, 5.0); // found in reading order: the top pixel first
    const std::vector<Polygon> tall = keyedRegions(keyed, w, h, 3);
    ASSERT_EQ(tall.size(), 1u);
    EXPECT_DOUBLE_EQ(tall[0][0].x, 1.0);
    EXPECT_DOUBLE_EQ(tall[0][0].y, 1.0);
    EXPECT_DOUBLE_EQ(tall[0][2].x, 3.0);
    EXPECT_DOUBLE_EQ(tall[0][2].y, 5.0);
}

TEST(StageLight, SpotAtFullBrightnessAmbientFarAway) {
    const Light spot{0.25, 0.5, 0.2, 1.0, 0.5, 0.0};
    EXPECT_NEAR(lightGain(spot, 200, 100, 49, 49), 1.0, 1e-6);
    EXPECT_NEAR(lightGain(spot, 200, 100, 190, 10), 1.0 / 6.0, 1e-12);
    const double edge = lightGain(spot, 200, 100, 66, 49);
    EXPECT_GT(edge, 1.0 / 6.0);
    EXPECT_LT(edge, 1.0);
    Picture grey{200, 100, std::vector<uint8_t>(200 * 100 * 4, 200)};
    const Picture lit = relight(grey, spot);
    const uint8_t* centre = &lit.rgba[(49 * 200 + 49) * 4];
    EXPECT_EQ(centre[0], 200);
    EXPECT_EQ(centre[1], 100);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(centre[3], 200) << "alpha untouched";
    EXPECT_EQ(lit.rgba[(10 * 200 + 190) * 4], 33);
}

} // namespace

// ---- The key through the plug-in: before and after it finds the people ------------------------

namespace {

/// What the whole-frame key holds on the pictures it is good at; following people must keep
/// at least this.
struct Floor {
    const char* name;
    double iou;
};
// Measured 0.72, 0.95, 0.89, 0.78, 0.64 (docs/stage-key.md); a little room for drivers.
const Floor kSingleFloors[] = {{"astronaut", 0.69},
                               {"portrait", 0.92},
                               {"cameraman", 0.86},
                               {"footballer", 0.75},
                               {"footballer-stage", 0.60}};

/// People found of the set's 35: 9 by the whole-frame key; following them, measured below.
constexpr int kFoundBefore = 9, kFoundAfter = 23;
/// Keyed area outside every person, of the frame: what following people may add on one
/// picture (a crop keys a little around each person: 7–10 % on the two men, as the reference's
/// crops from the drawn outlines do), and its mean over the set after.
constexpr double kMoreOutside = 0.12, kMeanOutsideAfter = 0.05;

} // namespace

TEST(StageKeyPlugin, PeopleFoundOnTheOutlinedPhotographsBeforeAndAfter) {
    // A fixed 30 fps frame step: the tracker's timing must not follow how busy the machine is.
    setenv("DUVOD_FIXED_DT", "0.0333333", 1);
    std::string error;
    const std::vector<StageCase> cases = loadStageCases(error);
    ASSERT_FALSE(cases.empty()) << error;
    const std::string dir = std::string(testsupport::binaryDir()) + "/stage-photos";
    int total = 0, foundBefore = 0, foundAfter = 0;
    double outsideAfter = 0;
    std::map<std::string, double> iouBefore, iouAfter;
    std::printf("[          ] case | people | before: IoU | found | outside "
                "| after %d frames: IoU | found | outside\n",
                kFramesAfter);
    for (const StageCase& c : cases) {
        const Picture p = casePicture(c, dir, error);
        ASSERT_GT(p.w, 0) << error;
        const BeforeAfter m = pluginMattes(p);
        ASSERT_EQ(m.after.size(), size_t(p.w) * size_t(p.h)) << c.name;
        const KeyScore b = scoreOn(m.before, p, c), a = scoreOn(m.after, p, c);
        std::printf("[          ] %s | %zu | %.2f | %d | %.1f %% | %.2f | %d | %.1f %%\n",
                    c.name.c_str(), c.people.size(), b.iou, b.found, 100 * b.outside, a.iou,
                    a.found, 100 * a.outside);
        total += int(c.people.size());
        foundBefore += b.found;
        foundAfter += a.found;
        iouBefore[c.name] = b.iou;
        iouAfter[c.name] = a.iou;
        outsideAfter += a.outside / double(cases.size());
        EXPECT_LE(a.outside, b.outside + kMoreOutside) << c.name << ": keyed where nobody is";
    }
    std::printf(
        "[          ] people found: before %d, after %d of %d; mean outside after %.1f %%\n",
        foundBefore, foundAfter, total, 100 * outsideAfter);
    EXPECT_LE(outsideAfter, kMeanOutsideAfter);
    EXPECT_GE(foundBefore, kFoundBefore);
    EXPECT_GE(foundAfter, kFoundAfter);
    for (const Floor& f : kSingleFloors) {
        EXPECT_GE(iouBefore[f.name], f.iou) << f.name << " before";
        EXPECT_GE(iouAfter[f.name], f.iou) << f.name << " after";
    }
}
