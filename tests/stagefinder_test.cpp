// The person finder on the outlined photographs (tests/stage), as the plug-in runs it: the whole
// picture letterboxed into the finder net's input, the net on the GL context, its heads read
// back and decoded (effect/person/FinderBoxes). A person counts as found when a box's centre
// lies in their outline's box (each box finds one person at most). Prints the table; floors on
// a few pictures.
#include "effect/person/EmbeddedPersonNet.h"
#include "effect/person/FinderBoxes.h"
#include "effect/person/StageWindows.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlTexture.h"
#include "fx/nn/GlNet.h"
#include "fx/nn/GlNetDraws.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"
#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace blazonet::person;

class StageFinderTest : public testsupport::GlTest {};

// Uses EXPECT because gtest's ASSERT can only return from void functions, so a parse failure is
// reported here and the test still goes on to net.create.
fx::nn::NetModel finderModel() {
    const ModelBytes bytes = embeddedPersonNet(PersonNet::Finder);
    fx::nn::NetModel model;
    std::string error;
    EXPECT_TRUE(fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) << error;
    for (int c = 0; c < 3; ++c) {
        // Maps the picture's 0…1 input to −1…1: 0 gives −1, and 1 gives 1.99996948 − 1 ≈ 0.99997.
        model.inputScale[c] = 1.99996948f; // as the plug-in sets it: x / 127.5 − 1 of 0…255
        model.inputOffset[c] = -1.0f;
    }
    return model;
}

/// Layer 0 of a stored map, RGBA a cell, rows top first.
std::vector<float> readLayer0(const fx::nn::GlNet& net, int tensor) {
    // The query for the layer count comes first because glGetTexImage writes every layer of the
    // level, so the buffer must hold all of them before it is cut down to the first layer's w × h
    // × 4 floats.
    const fx::nn::Shape s = net.plan.shapes[size_t(tensor)];
    GLint layers = 0;
    glBindTexture(GL_TEXTURE_2D_ARRAY, net.tensorTexture(tensor));
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    std::vector<float> all(size_t(s.w) * s.h * 4 * size_t(layers));
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_FLOAT, all.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    all.resize(size_t(s.w) * s.h * 4);
    return all;
}

// Per picture: outlines, outlines matched by a box, and boxes left matching nobody.
struct Found {
    int people = 0, found = 0, wrong = 0;
};

/// People found by the boxes' centres on picture `p`.
Found score(const std::vector<FoundPerson>& boxes, const stage::Picture& p,
            const std::vector<stage::Polygon>& outlines) {
    // Greedy matching. Each outline, in table order, takes the first still-unused box whose centre
    // lies in the outline's bounding rectangle, so one box never counts for two people.
    Found f;
    f.people = int(outlines.size());
    std::vector<bool> used(boxes.size(), false);
    for (const stage::Polygon& o : outlines) {
        // The table's parser rejects outlines with fewer than three points, so o[0] exists.
        double x0 = o[0].x, x1 = x0, y0 = o[0].y, y1 = y0;
        for (const stage::Point& pt : o) {
            x0 = std::min(x0, pt.x), x1 = std::max(x1, pt.x);
            y0 = std::min(y0, pt.y), y1 = std::max(y1, pt.y);
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            const FrameBox& b = boxes[i].box; // y up, over the picture
            // Box coordinates run y up from 0 to 1 and outline pixels run rows top first, so y is
            // flipped. For a box with y0 = 0.6, y1 = 0.8 on a 400-row picture: cy = (1 − 0.7) ·
            // 400 = 120.
            const double cx = (b.x0 + b.x1) / 2 * p.w, cy = (1 - (b.y0 + b.y1) / 2) * p.h;
            if (!used[i] && cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) {
                used[i] = true;
                ++f.found;
                break;
            }
        }
    }
    // Any box not taken by an outline counts as a false find.
    f.wrong = int(std::count(used.begin(), used.end(), false));
    return f;
}

TEST_F(StageFinderTest, PeopleFoundOnTheOutlinedPhotographs) {
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    ASSERT_FALSE(cases.empty()) << error;
    const std::string dir = std::string(testsupport::binaryDir()) + "/stage-photos";
    const fx::nn::NetModel model = finderModel();
    fx::nn::GlNet net;
    ASSERT_TRUE(net.create(model)) << net.error;
    // The heads: the result, then the leaves (box offset, box size).
    std::vector<int> readers(model.ops.size() + 1, 0), leaves;
    for (const fx::nn::NetOp& op : model.ops)
        for (int in : op.inputs)
            if (in >= 0) ++readers[size_t(in)];
    for (size_t t = 1; t < readers.size(); ++t)
        if (readers[t] == 0 && int(t) != model.output) leaves.push_back(int(t));
    // The decode below takes leaves[0] as the offset and leaves[1] as the size, in ascending
    // tensor order, so exactly two must be found.
    ASSERT_EQ(leaves.size(), 2u);
    const float netAspect = float(model.input.w) / float(model.input.h);
    std::map<std::string, Found> byCase;
    Found all, low;
    std::printf("[          ] case | people | found (centre ≥ %.2f) | false | found (≥ 0.1) | "
                "false | scores\n",
                kFinderMinCentre);
    for (const stage::StageCase& c : cases) {
        const stage::Picture p = stage::casePicture(c, dir, error);
        ASSERT_GT(p.w, 0) << error;
        const FrameBox window = letterboxWindow(float(p.w) / float(p.h), netAspect);
        // Turns the y-up, 0…1 window into top-first pixels. With y0 = −0.1, y1 = 1.1 on h = 300,
        // the window starts at y = −30 and is 360 tall; windowInput fills the part beyond the
        // picture with black.
        const stage::Window pixels{window.x0 * p.w, (1 - window.y1) * p.h,
                                   (window.x1 - window.x0) * p.w, (window.y1 - window.y0) * p.h};
        const refnet::Tensor in = stage::windowInput(p, pixels, model.input);
        // Alpha stays 1. Tensor row y lands in texture row h − 1 − y, because GL stores the bottom
        // row first.
        std::vector<float> rgba(size_t(model.input.w) * model.input.h * 4, 1.0f);
        for (int y = 0; y < model.input.h; ++y)
            for (int x = 0; x < model.input.w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    rgba[(size_t(model.input.h - 1 - y) * model.input.w + x) * 4 + ch] =
                        float(in.at(y, x, ch));
        fx::GlTexture texture;
        ASSERT_TRUE(texture.create(model.input.w, model.input.h, GL_RGBA32F, GL_NEAREST,
                                   GL_CLAMP_TO_EDGE, rgba.data(), GL_RGBA, GL_FLOAT, false));
        fx::FrameBracket gl;
        gl.beginFrame(0);
        net.run(gl, texture.id);
        gl.restore();
        const std::vector<float> centre = readLayer0(net, model.output);
        const std::vector<float> offset = readLayer0(net, leaves[0]);
        const std::vector<float> size = readLayer0(net, leaves[1]);
        // Released only after all three heads are read back; a new texture is made for each
        // picture.
        texture.release();
        const fx::nn::Shape hs = net.plan.shapes[size_t(model.output)];
        const FinderHeads heads{centre.data(), size.data(), offset.data(), hs.w, hs.h, 4};
        FoundPerson people[kMaxFinderPeople];
        // Decodes at the low threshold 0.1 into at most kMaxFinderPeople boxes. The plug-in's
        // threshold kFinderMinCentre is applied in the loop, so both counts come from one run.
        const int n = findPeople(heads, 0.1f, window, people, kMaxFinderPeople);
        std::vector<FoundPerson> kept, lowKept(people, people + n);
        std::string scores;
        for (int i = 0; i < n; ++i) {
            if (people[i].score >= kFinderMinCentre) kept.push_back(people[i]);
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", people[i].score);
            scores += text;
        }
        const std::vector<stage::Polygon> outlines = stage::caseOutlines(c);
        const Found f = score(kept, p, outlines), fl = score(lowKept, p, outlines);
        std::printf("[          ] %s | %d | %d | %d | %d | %d |%s\n", c.name.c_str(), f.people,
                    f.found, f.wrong, fl.found, fl.wrong, scores.c_str());
        // Kept by name for the per-picture floors at the end.
        byCase[c.name] = f;
        all.people += f.people, all.found += f.found, all.wrong += f.wrong;
        low.found += fl.found, low.wrong += fl.wrong;
    }
    std::printf("[          ] found %d of %d (%d false); at 0.1: %d (%d false)\n", all.found,
                all.people, all.wrong, low.found, low.wrong);
    // Sums each draw's multiply-adds over the whole net; the total is printed in millions.
    double work = 0;
    for (const fx::nn::GlNetDraw& d : net.draws)
        work += fx::nn::drawMultiplyAdds(d);
    std::printf("[          ] the finder: %zu draws, %.0f M multiply-adds a run\n",
                net.draws.size(), work / 1e6);
    // Released before draining, so errors raised by the release are counted too.
    net.release();
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    // Measured 23 of 35 (docs/stage-key.md); floors with a little room for drivers.
    EXPECT_GE(all.found, 21);
    EXPECT_LE(all.wrong, 5);
    EXPECT_EQ(byCase["two-men"].found, 2);
    EXPECT_EQ(byCase["two-men-stage"].found, 2);
    EXPECT_GE(byCase["walkers"].found, 4);
    EXPECT_GE(byCase["court"].found, 3);
}

} // namespace
