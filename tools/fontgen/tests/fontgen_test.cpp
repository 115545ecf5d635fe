// Tests of the atlas generator's steps on small hand-made shapes.
#include "charset.h"
#include "edge_coloring.h"
#include "equation_solver.h"
#include "font_json.h"
#include "glyph_builder.h"
#include "overlap_removal.h"
#include "packing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Builds a closed contour of straight (degree 1) edges from the points in order. For n points it
// makes n edges, and the modulo makes the last one join the final point back to the first, so {a,
// b, c} gives a→b, b→c and c→a.
Contour polygon(std::initializer_list<Vec2> points) {
    Contour c;
    std::vector<Vec2> p(points);
    for (size_t i = 0; i < p.size(); ++i) {
        Edge e;
        e.degree = 1;
        e.p[0] = p[i];
        e.p[1] = p[(i + 1) % p.size()];
        c.edges.push_back(e);
    }
    return c;
}

// Clockwise (y up) rectangle, so the fill lies on the right of each edge.
Contour rectangle(double l, double b, double r, double t) {
    // The corner order (l,b), (l,t), (r,t), (r,b) runs up the left side, across the top and down
    // the right side, which makes the rectangle clockwise. Every rectangle built this way winds
    // the same way, so where two of them overlap the winding number is 2, not 0.
    return polygon({{l, b}, {l, t}, {r, t}, {r, b}});
}

// Sums the straight-line distance from start to end of each edge. This equals the outline length
// only for straight edges, which are the only kind these tests build.
double boundaryLength(const Shape& s) {
    double total = 0;
    for (const Contour& c : s.contours)
        for (const Edge& e : c.edges)
            total += length(e.end() - e.start());
    return total;
}

// Each expected root must appear, within 1e-6, among the n values solveCubic writes into x; extra
// returned roots are not checked. The double-root case is 2x³ − 3x² = x²(2x − 3), so 0 is listed
// once. The 1e-9 leading coefficient must not stop the quadratic's roots 1 and 2 from being found.
TEST(EquationSolver, FindsEveryRealRoot) {
    struct Case {
        double a, b, c, d;
        std::vector<double> roots;
    };
    const Case cases[] = {
        {1, -6, 11, -6, {1, 2, 3}}, // three distinct roots
        {0, 1, -3, 2, {1, 2}},      // quadratic
        {0, 0, 2, -1, {0.5}},       // linear
        {1, 0, 0, -8, {2}},         // one real root
        {2, -3, 0, 0, {0, 1.5}},    // double root at zero
        {1e-9, 1, -3, 2, {1, 2}},   // vanishing leading term
    };
    for (const Case& c : cases) {
        double x[3];
        int n = solveCubic(x, c.a, c.b, c.c, c.d);
        ASSERT_GE(n, 1);
        for (double want : c.roots) {
            bool found = false;
            for (int i = 0; i < n; ++i)
                found |= std::fabs(x[i] - want) < 1e-6;
            EXPECT_TRUE(found) << "root " << want << " of " << c.a << " " << c.b << " " << c.c
                               << " " << c.d;
        }
    }
}

// After overlap removal every edge separates ink (right) from empty space (left), the
// contours are closed, and the boundary is as long as the drawn area's outline.
TEST(OverlapRemoval, KeepsOnlyTheBoundaryOfTheFilledArea) {
    struct Case {
        const char* name;
        Shape shape;
        double perimeter;
    };
    // Each crossing side of the bow tie, from (0,2) to (2,0) and from (2,2) to (0,0), is 2√2 long.
    // Together with the two vertical sides of length 2, the outline of both triangles is 4 + 2 ·
    // 2√2.
    const double diagonal = 2 * std::sqrt(2.0);
    // Overlapping 2×2 squares: 8 + 8 − 4 = 12, since each square hides two unit stretches of its
    // boundary inside the other. The inner square winds like the outer one, so it fills instead of
    // cutting a hole and only the outer 16 remains. The union of a 1×3 and a 2×1 rectangle that
    // both lie along x = 0 measures 10.
    const Case cases[] = {
        {"overlapping squares", {{rectangle(0, 0, 2, 2), rectangle(1, 1, 3, 3)}}, 12},
        {"square inside square", {{rectangle(0, 0, 4, 4), rectangle(1, 1, 2, 2)}}, 16},
        {"bow tie crossing itself",
         {{polygon({{0, 0}, {0, 2}, {2, 0}, {2, 2}})}},
         4 + 2 * diagonal},
        {"shared collinear edge", {{rectangle(0, 0, 1, 3), rectangle(0, 1, 2, 2)}}, 10},
        {"no overlap", {{rectangle(0, 0, 1, 1), rectangle(2, 0, 3, 1)}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape out = removeOverlaps(c.shape);
        EXPECT_NEAR(boundaryLength(out), c.perimeter, 1e-9);
        for (const Contour& contour : out.contours) {
            ASSERT_FALSE(contour.edges.empty());
            // The contour must close on exactly the same point, not merely a nearby one.
            EXPECT_EQ(contour.edges.back().end(), contour.edges.front().start());
            for (const Edge& e : contour.edges) {
                // The sign test uses the input shape, not the output. A point 1e-4 em right of
                // each output edge's midpoint must have non-zero winding and the point to its left
                // must have zero, so each kept edge lies on the real border between ink and empty
                // space.
                Vec2 mid = pointAt(e, 0.5), n = rightNormal(directionAt(e, 0.5));
                EXPECT_NE(windingNumber(c.shape, mid + 1e-4 * n), 0);
                EXPECT_EQ(windingNumber(c.shape, mid - 1e-4 * n), 0);
            }
        }
    }
}

// At every corner the two edges differ in colour and share exactly one channel, which is
// what keeps the corner sharp in the median.
TEST(EdgeColoring, CornersJoinEdgesSharingOneChannel) {
    struct Case {
        const char* name;
        Contour contour;
    };
    const Case cases[] = {
        {"triangle", polygon({{0, 0}, {0.5, 1}, {1, 0}})},
        {"square", rectangle(0, 0, 1, 1)},
        {"pentagon", polygon({{0, 0}, {-0.3, 0.6}, {0.5, 1}, {1.3, 0.6}, {1, 0}})},
        {"single corner", polygon({{0, 0}, {0.2, 1}, {1, 1.2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape{{c.contour}};
        colorEdges(shape, 0.14, 4.0 / 64, 1.25 / 64);
        const std::vector<Edge>& edges = shape.contours[0].edges;
        for (size_t i = 0; i < edges.size(); ++i) {
            const Edge& a = edges[i];
            const Edge& b = edges[(i + 1) % edges.size()];
            // Adjacent edges count as a corner when the dot product of their unit directions is
            // below 0.99, a turn of about 8 degrees or more. Smoother joins are not checked.
            bool corner = dot(normalize(directionAt(a, 1)), normalize(directionAt(b, 0))) < 0.99;
            if (!corner) continue;
            // Colours are bit masks, one bit per channel. The AND of the two colours must be
            // exactly one bit (1, 2 or 4), and EXPECT_NE rules out two equal colours.
            int shared = static_cast<int>(a.color) & static_cast<int>(b.color);
            EXPECT_NE(a.color, b.color);
            EXPECT_TRUE(shared == 1 || shared == 2 || shared == 4) << "edge " << i;
        }
    }
}

// Redraws a field the way the word shader does: bilinear sample and median, in pixels.
double redrawnMedian(const DistanceField& f, Vec2 em, double pixelsPerEm) {
    // Maps em to texel coordinates so that texel centres fall on whole numbers. With 64 px/em,
    // box.left −1 and em.x·64 = 10.7, u = 10.7 + 1 − 0.5 = 11.2, so texels 11 and 12 are blended
    // with weights 0.8 and 0.2. Each channel is blended bilinearly first, and the median of the
    // three is taken after.
    double u = em.x * pixelsPerEm - f.box.left - 0.5, v = em.y * pixelsPerEm - f.box.bottom - 0.5;
    int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
    double fx = u - i, fy = v - j, ch[3];
    for (int c = 0; c < 3; ++c)
        ch[c] = (1 - fy) * ((1 - fx) * f.at(i, j, c) + fx * f.at(i + 1, j, c)) +
                fy * ((1 - fx) * f.at(i, j + 1, c) + fx * f.at(i + 1, j + 1, c));
    return median3(static_cast<float>(ch[0]), static_cast<float>(ch[1]), static_cast<float>(ch[2]));
}

// Wraps a shape in a minimal glyph record (code point 'x', advance 1) so that buildGlyphField can
// run on bare geometry.
GlyphOutline outlineOf(Shape shape) {
    GlyphOutline g;
    g.codepoint = 'x';
    g.advance = 1;
    g.shape = std::move(shape);
    return g;
}

TEST(GlyphField, StoresSignedDistancesInTheBoxWithItsBorder) {
    FieldSettings s;
    GlyphField g = buildGlyphField(outlineOf({{rectangle(0.1, 0.05, 0.6, 0.7)}}), s);
    // Outline bounds 6.4..38.4 by 3.2..44.8 pixels, grown by 7 and snapped outwards.
    EXPECT_EQ(g.box.left, -1);
    // Worked out: 6.4 − 7 = −0.6 floors to −1 and 3.2 − 7 = −3.8 floors to −4. Also 38.4 + 7 =
    // 45.4 rounds up to 46 and 44.8 + 7 = 51.8 rounds up to 52. So the width is 46 − (−1) = 47 and
    // the height is 52 − (−4) = 56.
    EXPECT_EQ(g.box.bottom, -4);
    EXPECT_EQ(g.box.width, 47);
    EXPECT_EQ(g.box.height, 56);
    for (int j = 0; j < g.box.height; ++j)
        for (int i = 0; i < g.box.width; ++i) {
            Vec2 p = g.field.center(i, j, s.pixelsPerEm);
            // Exact signed distance to the axis-aligned rectangle. dx and dy are the distances
            // past the nearer side on each axis, negative inside. Outside, the positive parts
            // combine by hypot; inside, −max(dx, dy) is the depth to the nearest side. At (0.35,
            // 0.4) em, dx = −0.25 and dy = −0.3, giving 0.25 em = 16 px, which clamps to 5.
            double dx = std::max(0.1 - p.x, p.x - 0.6), dy = std::max(0.05 - p.y, p.y - 0.7);
            double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
            double exact = (outside > 0 ? -outside : -std::max(dx, dy)) * s.pixelsPerEm;
            // Channel 3 holds the plain signed distance in pixels, clamped to ±5, and must match
            // within 0.03 px.
            EXPECT_NEAR(g.field.at(i, j, 3), std::clamp(exact, -5.0, 5.0), 0.03);
            // The box edge lies at least 7 px beyond the outline, and a border texel's centre sits
            // only 0.5 px inside that edge. So border texels are more than 5 px outside and must
            // read the clamped −5.
            bool border = i == 0 || j == 0 || i == g.box.width - 1 || j == g.box.height - 1;
            // Single channels may extend an edge anywhere; their median must be far outside.
            float m = median3(g.field.at(i, j, 0), g.field.at(i, j, 1), g.field.at(i, j, 2));
            if (border) {
                EXPECT_EQ(m, -5.0f);
                EXPECT_EQ(g.field.at(i, j, 3), -5.0f);
            }
        }
}

// A gap narrower than a texel between two shapes must stay open when redrawn; a plain
// distance field fills it.
TEST(GlyphField, KeepsAGapNarrowerThanATexelOpen) {
    FieldSettings s;
    // 0.6/64 em is 0.6 of a texel at the 64 pixels per em implied by the previous test's box
    // numbers.
    const double gap = 0.6 / 64;
    Shape shape{{rectangle(0.1, 0.1, 0.4, 0.5), rectangle(0.4 + gap, 0.1, 0.7, 0.5)}};
    GlyphField g = buildGlyphField(outlineOf(shape), s);
    // Samples run up between the two rectangles, inside their shared 0.1–0.5 height and clear of
    // their corners. The gap's centre must redraw as outside, and a point one gap-width into the
    // left rectangle must redraw as inside.
    for (double y = 0.15; y < 0.45; y += 0.0123) {
        double d = redrawnMedian(g.field, {0.4 + gap / 2, y}, s.pixelsPerEm);
        EXPECT_LT(d, 0) << "gap filled at y = " << y;
        double inside = redrawnMedian(g.field, {0.4 - gap, y}, s.pixelsPerEm);
        EXPECT_GT(inside, 0) << "ink missing at y = " << y;
    }
}

TEST(Packing, PlacesBoxesWithoutOverlapInsideTheWidth) {
    std::vector<BoxSize> boxes;
    // A fixed-seed linear congruential sequence (unsigned overflow wraps) gives reproducible
    // sizes: widths 20–79 and heights 20–89.
    unsigned seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245 + 12345;
        boxes.push_back(
            {20 + static_cast<int>(seed >> 16) % 60, 20 + static_cast<int>(seed >> 8) % 70});
    }
    // A 0×0 box must still receive a placement; it claims no cells.
    boxes.push_back({0, 0});
    int height = 0, again = 0;
    std::vector<BoxPlacement> at = packBoxes(boxes, 1024, height);
    // Packing the same input twice must give the same height and the same positions.
    std::vector<BoxPlacement> second = packBoxes(boxes, 1024, again);
    ASSERT_EQ(at.size(), boxes.size());
    EXPECT_EQ(height, again);
    std::vector<std::vector<char>> used(height, std::vector<char>(1024, 0));
    for (size_t b = 0; b < boxes.size(); ++b) {
        EXPECT_EQ(at[b].x, second[b].x);
        EXPECT_EQ(at[b].y, second[b].y);
        // The bounds are asserted before any cells are marked. Each cell of `used` may be claimed
        // by only one box, so any overlap fails.
        ASSERT_LE(at[b].x + boxes[b].width, 1024);
        ASSERT_LE(at[b].y + boxes[b].height, height);
        for (int y = at[b].y; y < at[b].y + boxes[b].height; ++y)
            for (int x = at[b].x; x < at[b].x + boxes[b].width; ++x) {
                ASSERT_FALSE(used[y][x]) << "box " << b << " overlaps at " << x << "," << y;
                used[y][x] = 1;
            }
    }
}

TEST(FontJson, NumbersRoundTripAsFloat32) {
    FontDescription d;
    d.name = "Test";
    d.displayName = "Test \"Font\"";
    d.metrics = {0.96875, -0.2412109375, 1.2099609375, 0.7275390625};
    d.glyphs.push_back({32, 0.2578125, 0, 0, 0, 0, 0, 0, 0, 0});
    d.glyphs.push_back({65, 0.123456789, -0.109375, -0.109375, 0.5, 0.75, 3, 4, 42, 58});
    d.kerning.push_back({65, 86, -0.0712890625});
    std::string json = formatFontJson(d);
    EXPECT_NE(json.find("\"distanceRange\": 10,"), std::string::npos) << json;
    // Quotes in the display name must come out escaped with backslashes.
    EXPECT_NE(json.find("\"displayName\": \"Test \\\"Font\\\"\""), std::string::npos);
    // Numbers are pulled from anywhere in the text with strtof, keys and values alike; only
    // presence is checked, so extra numbers do no harm. Dyadic values such as −0.2412109375 are
    // exact in float. 0.123456789 checks that enough digits are written for strtof to recover the
    // same float.
    std::vector<float> numbers;
    for (const char* p = json.c_str(); *p;) {
        if (*p == '-' || (*p >= '0' && *p <= '9')) {
            char* end = nullptr;
            numbers.push_back(std::strtof(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    for (double v : {0.123456789, -0.2412109375, -0.0712890625, 0.96875}) {
        float f = static_cast<float>(v);
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), f), numbers.end()) << v;
    }
}

// The rows of fonts/fonts.txt, split at '|'.
std::vector<std::vector<std::string>> fontRows() {
    // Reads the file named by FONTS_LIST. If it cannot be opened, the loop reads nothing and no
    // rows are returned.
    std::ifstream list(FONTS_LIST);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '|'))
            fields.push_back(cell);
        // getline with '|' yields no final empty field, so "a|b|" splits into only "a" and "b".
        // The empty field is added back so that a row without symbols still has its last column.
        if (!line.empty() && line.back() == '|') fields.emplace_back(); // no symbols
        rows.push_back(fields);
    }
    return rows;
}

TEST(CharacterSet, EveryListedFontStartsWithPrintableAsciiAndHoldsEachCodePointOnce) {
    const auto rows = fontRows();
    ASSERT_FALSE(rows.empty()) << FONTS_LIST;
    for (const auto& row : rows) {
        // Each row needs seven columns; the seventh holds the symbol list.
        ASSERT_EQ(row.size(), 7u) << row[0];
        std::vector<uint32_t> added;
        std::string error;
        ASSERT_TRUE(parseSymbols(row[6], added, error)) << row[0] << ": " << error;
        const std::vector<uint32_t> set = characterSet(added);
        // The set is 283 base code points plus each added symbol. Together with the uniqueness
        // check below, this means no symbol may repeat a base code point or another symbol. The
        // first 95 entries are printable ASCII, 0x20 through 0x7E, in order.
        EXPECT_EQ(set.size(), 283u + added.size()) << row[0];
        for (uint32_t c = 0x20; c <= 0x7E; ++c)
            EXPECT_EQ(set[c - 0x20], c);
        EXPECT_EQ(std::set<uint32_t>(set.begin(), set.end()).size(), set.size()) << row[0];
    }
}

TEST(CharacterSet, SymbolsAreCodePointsAndRuns) {
    const struct {
        const char* text;
        std::vector<uint32_t> symbols; // empty with ok false: refused
        bool ok;
    } cases[] = {
        {"", {}, true},
        {"2190-2193 25A0", {0x2190, 0x2191, 0x2192, 0x2193, 0x25A0}, true},
        {"  2713  ", {0x2713}, true},
        {"2193-2190", {}, false},
        {"25G0", {}, false},
        {"2190-", {}, false},
        {"-2190", {}, false},
        {"110000", {}, false},
        {"1F", {}, false}, // a control character
    };
    // Symbols are hexadecimal code points separated by spaces, with a-b for an inclusive ascending
    // run. Descending runs, non-hex digits, a dash missing either end, values past 0x10FFFF and
    // control characters such as 0x1F are refused. On refusal only the error text is checked, not
    // what was written to out.
    for (const auto& c : cases) {
        std::vector<uint32_t> out;
        std::string error;
        EXPECT_EQ(parseSymbols(c.text, out, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.symbols) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

} // namespace
