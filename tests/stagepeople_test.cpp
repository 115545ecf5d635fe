// The larger outlined set of real people (tests/stage/people.txt): how it is split, and the
// key through plugMain on a few of its cheap pictures, held to floors measured on them. The
// whole set, its held-out part apart, is measured by the stage-people tool (docs/stage-key.md).
#include "stage/PluginKey.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

using namespace stage;

namespace {

TEST(PeopleSet, ARelitCopyIsHeldOutWithItsPhotograph) {
    std::string error;
    const std::vector<StageCase> cases = loadPeopleSet(error);
    ASSERT_FALSE(cases.empty()) << error;
    // A photograph (file, crop, frame) is held out or not as a whole: a copy of it relit
    // differently must not let the held-out part be tuned on through the back door.
    std::map<std::string, bool> heldBySource;
    int held = 0;
    for (const StageCase& c : cases) {
        const std::string source = c.file + "#" + std::to_string(c.frame);
        const auto at = heldBySource.emplace(source, c.heldOut).first;
        EXPECT_EQ(at->second, c.heldOut) << c.name << " differs from another copy of " << c.file;
        held += c.heldOut;
    }
    // About a third of the added cases; none of the stage set's first eleven, already tuned on.
    EXPECT_GE(held * 4, int(cases.size()) - 11) << "held out: " << held;
    for (size_t i = 0; i < 11 && i < cases.size(); ++i)
        EXPECT_FALSE(cases[i].heldOut) << cases[i].name;
}

/// What the key must keep on a picture after following people (kFramesAfter frames).
struct PeopleFloor {
    const char* name;
    int found;      ///< people found at least
    double iou;     ///< IoU at least
    double outside; ///< keyed area outside every person at most
};

// Measured through plugMain: 0.79, 0.83, 0.82, 0.71 IoU, 6.8, 4.4, 3.1, 9.4 % outside
// (docs/stage-key.md, "after"); a little room for drivers. With the person finder beside the
// tiles the dancers keep their IoU (0.81) but key 9.0 % outside (4.4 % before it).
const PeopleFloor kFloors[] = {
    {"guards", 5, 0.74, 0.09},        // five guards in a row, 320x240
    {"dancers", 3, 0.78, 0.10},       // two dancers and a child, 167x250
    {"concert", 1, 0.77, 0.06},       // a singer under coloured stage lights, 190x190
    {"guards-purple", 5, 0.66, 0.12}, // the guards dimmed under a purple wash
};

TEST(PeopleSetPlugin, FloorsOnCheapPictures) {
    // A fixed 30 fps frame step: the tracker's timing must not follow how busy the machine is.
    setenv("DUVOD_FIXED_DT", "0.0333333", 1);
    std::string error;
    const std::vector<StageCase> cases = loadPeopleSet(error);
    ASSERT_FALSE(cases.empty()) << error;
    const std::string dir = std::string(testsupport::binaryDir()) + "/people-photos";
    for (const PeopleFloor& f : kFloors) {
        SCOPED_TRACE(f.name);
        const StageCase* c = caseNamed(cases, f.name);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->heldOut) << "floors are for the part tuned on";
        const Picture p = casePicture(*c, dir, error);
        ASSERT_GT(p.w, 0) << error;
        const BeforeAfter m = pluginMattes(p);
        ASSERT_FALSE(m.after.empty());
        const KeyScore s = scoreOn(m.after, p, *c);
        std::printf("[          ] %s: IoU %.2f, found %d of %zu, outside %.1f %%\n", f.name, s.iou,
                    s.found, c->people.size(), 100 * s.outside);
        EXPECT_GE(s.found, f.found);
        EXPECT_GE(s.iou, f.iou);
        EXPECT_LE(s.outside, f.outside);
    }
}

} // namespace
