// The golden comparison as a plain function: stored golden pictures with a driver's kind
// of difference (edges a fraction of a pixel apart, a level or so of rounding) still
// match; the same pictures with a fault applied (a moved word, a wrong colour, a blotch)
// do not. No GL: golden_test.cpp checks the same faults rendered by the plug-in.
#include "support/GoldenComparison.h"
#include "support/Paths.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

Image storedGolden(const std::string& name) {
    return bottomUpImage(readPngFile(std::string(sourceDir()) + "/tests/golden/" + name + ".png"));
}

uint8_t clampLevel(float v) {
    return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

/// Every colour channel (or, with `alphaToo`, every channel) raised by `levels`.
Image raised(const Image& in, int levels, bool alphaToo) {
    Image out = in;
    for (size_t i = 0; i < out.rgba.size(); ++i)
        if (alphaToo || i % 4 != 3) out.rgba[i] = clampLevel(float(out.rgba[i] + levels));
    return out;
}

/// The picture moved right by `dx` pixels, a fraction included, by linear resampling.
Image movedRight(const Image& in, float dx) {
    Image out = in;
    const int whole = int(std::floor(dx));
    const float t = dx - float(whole);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const Rgba8 a = in.at(std::clamp(x - whole, 0, in.width - 1), y);
            const Rgba8 b = in.at(std::clamp(x - whole - 1, 0, in.width - 1), y);
            Rgba8 c;
            for (size_t k = 0; k < 4; ++k)
                c[k] = clampLevel((1.0f - t) * float(a[k]) + t * float(b[k]));
            out.set(x, y, c);
        }
    return out;
}

struct Box {
    int x0, y0, x1, y1; // x0 <= x < x1, y0 <= y < y1
};

/// The white word's box: every pixel whose colour channels are all 250 or more, grown by 2.
Box wordBox(const Image& in) {
    Box b{in.width, in.height, 0, 0};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const Rgba8 c = in.at(x, y);
            if (std::min({c[0], c[1], c[2]}) < 250) continue;
            b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1),
                 std::max(b.y1, y + 1)};
        }
    return {std::max(b.x0 - 2, 0), std::max(b.y0 - 2, 0), std::min(b.x1 + 2, in.width),
            std::min(b.y1 + 2, in.height)};
}

/// What lies inside the word's box moved by (dx, dy) pixels (y up); the rest as it was.
Image wordMoved(const Image& in, int dx, int dy) {
    const Box b = wordBox(in);
    Image out = in;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const int sx = x - dx, sy = y - dy;
            if (sx >= b.x0 && sx < b.x1 && sy >= b.y0 && sy < b.y1) out.set(x, y, in.at(sx, sy));
        }
    return out;
}

/// Pixels of the accent red (red over 200, green under 40) made `levels` darker.
Image accentDarker(const Image& in, int levels) {
    Image out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            Rgba8 c = in.at(x, y);
            if (c[0] <= 200 || c[1] >= 40) continue;
            c[0] = uint8_t(c[0] - levels);
            out.set(x, y, c);
        }
    return out;
}

/// A size x size square at the picture's centre raised by `levels` in every colour channel.
Image blotch(const Image& in, int size, int levels) {
    Image out = in;
    const int x0 = in.width / 2 - size / 2, y0 = in.height / 2 - size / 2;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            Rgba8 c = in.at(x, y);
            for (size_t k = 0; k < 3; ++k)
                c[k] = clampLevel(float(c[k] + levels));
            out.set(x, y, c);
        }
    return out;
}

Image cropped(const Image& in, int width, int height) {
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.set(x, y, in.at(x, y));
    return out;
}

struct ChangeCase {
    const char* name;
    const char* golden;
    std::function<Image(const Image&)> change;
    bool matches;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ChangeCase> changeCases() {
    return {
        // What another driver's rounding looks like.
        {"three levels lighter", "look-accent-rim",
         [](const Image& g) { return raised(g, 3, true); }, true},
        {"edges 1/12 pixel right", "layout-center",
         [](const Image& g) { return movedRight(g, 1.0f / 12); }, true},
        {"edges 1/12 pixel right, one level lighter", "look-accent-offset",
         [](const Image& g) { return raised(movedRight(g, 1.0f / 12), 1, false); }, true},
        {"a 5x5 speck", "look-natural", [](const Image& g) { return blotch(g, 5, 40); }, true},
        // Faults.
        {"four levels lighter", "look-accent-rim",
         [](const Image& g) { return raised(g, 4, false); }, false},
        {"edges 1/2 pixel right", "layout-center",
         [](const Image& g) { return movedRight(g, 0.5f); }, false},
        {"picture 1 pixel right", "look-tri-tone", [](const Image& g) { return movedRight(g, 1); },
         false},
        {"word 1 pixel right", "layout-center", [](const Image& g) { return wordMoved(g, 1, 0); },
         false},
        {"word 2 pixels up", "layer-in-front", [](const Image& g) { return wordMoved(g, 0, 2); },
         false},
        {"word 3 pixels left", "look-natural", [](const Image& g) { return wordMoved(g, -3, 0); },
         false},
        {"accent 6 levels darker", "look-accent-silhouette",
         [](const Image& g) { return accentDarker(g, 6); }, false},
        {"a 7x7 blotch", "look-natural", [](const Image& g) { return blotch(g, 7, 40); }, false},
        {"a smaller picture", "layout-left",
         [](const Image& g) { return cropped(g, g.width - 1, g.height); }, false},
    };
}

std::string caseName(const ::testing::TestParamInfo<ChangeCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class GoldenChange : public ::testing::TestWithParam<ChangeCase> {};

} // namespace

TEST_P(GoldenChange, MatchesOnlyWhenNoFault) {
    const ChangeCase& c = GetParam();
    const Image golden = storedGolden(c.golden);
    ASSERT_EQ(golden.width, 320) << c.golden;
    const Image changed = c.change(golden);
    ASSERT_NE(changed.rgba, golden.rgba) << c.name << " left the picture as it was";
    const GoldenDifference d = compareWithGolden(golden, changed);
    EXPECT_EQ(d.matches(), c.matches) << c.name << " on " << c.golden << ": " << describe(d);
}

INSTANTIATE_TEST_SUITE_P(StoredPictures, GoldenChange, ::testing::ValuesIn(changeCases()),
                         caseName);

// A hard vertical edge: black left of x = 2, white from x = 2, on a 5x3 picture.
Image edgePicture() {
    Image p(5, 3, {0, 0, 0, 255});
    p.fillRect(2, 0, 5, 3, {255, 255, 255, 255});
    return p;
}

TEST(GoldenTolerance, GrowsWithTheGoldensLocalContrastOnly) {
    const Image edge = edgePicture();
    Image alphaEdge(5, 3, {40, 40, 40, 255});
    alphaEdge.fillRect(0, 0, 5, 1, {40, 40, 40, 55});
    struct Probe {
        const Image* picture;
        int x, y, contrast, tolerance; // with the default 3 levels and 1/8 of the contrast
    };
    const Probe probes[] = {
        {&edge, 0, 1, 0, 3},         // flat black, the edge two pixels away
        {&edge, 1, 1, 255, 34},      // beside the edge
        {&edge, 2, 0, 255, 34},      // on it, at the border
        {&edge, 4, 2, 0, 3},         // flat white, in the corner
        {&alphaEdge, 3, 1, 200, 28}, // an edge in alpha alone counts
        {&alphaEdge, 3, 2, 0, 3},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(localContrast(*p.picture, p.x, p.y), p.contrast) << p.x << "," << p.y;
        EXPECT_EQ(pixelTolerance(*p.picture, p.x, p.y, GoldenTolerance{}), p.tolerance)
            << p.x << "," << p.y;
    }
}

TEST(GoldenTolerance, AnEdgePixelMayDifferByItsShareAndNoMore) {
    // Every pixel beside the edge changed: within the share all pass, one level past it none.
    const Image golden = edgePicture();
    GoldenTolerance tolerance;
    tolerance.outlierShare = 0.0;
    const int share = pixelTolerance(golden, 1, 0, tolerance);
    ASSERT_GT(share, tolerance.flat);
    for (int extra : {0, 1}) {
        Image changed = golden;
        for (int y = 0; y < 3; ++y)
            changed.set(1, y, {uint8_t(share + extra), uint8_t(share + extra), 0, 255});
        const GoldenDifference d = compareWithGolden(golden, changed, tolerance);
        EXPECT_EQ(d.matches(), extra == 0) << describe(d);
        EXPECT_EQ(d.outliers, extra == 0 ? 0 : 3);
        EXPECT_EQ(d.edgeExcused, extra == 0 ? 3 : 0);
    }
    // The same change in the flat pixel next to it is a fault.
    Image flatChanged = golden;
    flatChanged.set(0, 1, {uint8_t(tolerance.flat + 1), 0, 0, 255});
    EXPECT_EQ(compareWithGolden(golden, flatChanged, tolerance).outliers, 1);
}
