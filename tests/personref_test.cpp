// The double-precision reference net: hand-made graphs with answers worked out by hand for
// the semantics that are easy to get wrong (TF SAME padding, half-pixel resize, the
// transposed conv's tap layout, weight layouts), and the real models on photographs of
// people that nobody here made (scikit-image's samples from Debian, see
// scripts/fetch-test-photos.sh): the person comes out in, the background out.
#include "effect/person/EmbeddedPersonNet.h"
#include "fx/nn/NetModel.h"
#include "nn/ReferenceNet.h"
#include "support/Paths.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace fx::nn;
using blazonet::person::embeddedPersonNet;
using blazonet::person::ModelBytes;
using blazonet::person::PersonNet;
using refnet::Tensor;

Tensor tensorFrom(Shape s, const std::vector<double>& values) {
    Tensor t = refnet::zeros(s);
    EXPECT_EQ(values.size(), t.v.size());
    t.v = values;
    return t;
}

/// A tensor whose value tells where it came from: 1 + 100·y + x (+ 10000·c).
Tensor positionCoded(Shape s) {
    Tensor t = refnet::zeros(s);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int c = 0; c < s.c; ++c)
                t.at(y, x, c) = 1 + 100 * y + x + 10000 * c;
    return t;
}

NetOp makeOp(OpKind kind, Shape in, Shape out, int kernel = 1, int stride = 1, bool same = true) {
    NetOp op;
    op.kind = kind;
    op.inputs[0] = kInputTensor;
    op.in = in;
    op.out = out;
    op.kernel = kernel;
    op.stride = stride;
    op.samePadding = same;
    return op;
}

Tensor runOne(const NetOp& op, const Tensor& in) {
    return refnet::runOp(op, {in});
}

// ---- Convolution geometry -----------------------------------------------------------------

struct PaddingCase {
    int size, kernel, stride;
    int out, padBefore; ///< worked out by hand from TF's SAME rule
};

void PrintTo(const PaddingCase& c, std::ostream* os) {
    *os << c.size << " k" << c.kernel << " s" << c.stride;
}

/// A one-hot kernel picks a single input pixel per output: the output tells which one,
/// so the padding before and after can be read off directly.
class SamePadding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(SamePadding, OneHotTapsReadThePixelsTfReads) {
    const PaddingCase c = GetParam();
    const Shape in{c.size, c.size, 1};
    const Tensor input = positionCoded(in);
    for (bool depthwise : {false, true}) {
        for (int tap : {0, c.kernel * c.kernel - 1}) {
            SCOPED_TRACE(std::string(depthwise ? "depthwise" : "conv") + " tap " +
                         std::to_string(tap));
            NetOp op = makeOp(depthwise ? OpKind::DepthwiseConv2d : OpKind::Conv2d, in,
                              {c.out, c.out, 1}, c.kernel, c.stride);
            op.weights.assign(size_t(c.kernel * c.kernel), 0.f);
            op.weights[size_t(tap)] = 1.f;
            op.bias = {0.f};
            const Tensor out = runOne(op, input);
            ASSERT_EQ(out.shape, op.out);
            const int ky = tap / c.kernel, kx = tap % c.kernel;
            for (int y = 0; y < c.out; ++y)
                for (int x = 0; x < c.out; ++x) {
                    const int sy = y * c.stride + ky - c.padBefore;
                    const int sx = x * c.stride + kx - c.padBefore;
                    const bool inside = sy >= 0 && sx >= 0 && sy < c.size && sx < c.size;
                    ASSERT_EQ(out.at(y, x, 0), inside ? input.at(sy, sx, 0) : 0.0) << y << "," << x;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, SamePadding,
                         ::testing::Values(PaddingCase{144, 3, 2, 72,
                                                       0}, // the landscape stem: 0 above, 1 below
                                           PaddingCase{5, 3, 2, 3, 1}, PaddingCase{9, 5, 2, 5, 2},
                                           PaddingCase{8, 5, 2, 4, 1}, PaddingCase{7, 5, 1, 7, 2},
                                           PaddingCase{7, 3, 1, 7, 1}));

TEST(ReferenceNet, Stem144RowsHasNoPaddingAboveAndOneRowBelow) {
    // All-ones 3x3 kernel on an all-ones 144x4 input: an output row sums 9 inside, 6 where
    // one input row is padding. TF pads nothing above and the odd row below.
    const Shape in{144, 4, 1};
    NetOp op = makeOp(OpKind::Conv2d, in, {72, 2, 1}, 3, 2);
    op.weights.assign(9, 1.f);
    op.bias = {0.f};
    Tensor input = refnet::zeros(in);
    for (double& v : input.v)
        v = 1;
    const Tensor out = runOne(op, input);
    EXPECT_EQ(out.at(0, 0, 0), 9.0);  // rows 0..2, columns 0..2
    EXPECT_EQ(out.at(71, 0, 0), 6.0); // rows 142, 143 and a padded row
    EXPECT_EQ(out.at(0, 1, 0), 6.0);  // columns 2, 3 and a padded column
}

TEST(ReferenceNet, ConvolutionWeightsAreOutputKernelKernelInput) {
    // 1x1 conv, 2 inputs -> 3 outputs: out[o] = bias[o] + w[o][0]·in0 + w[o][1]·in1.
    NetOp op = makeOp(OpKind::Conv2d, {1, 2, 2}, {1, 2, 3});
    op.weights = {1, 2, 3, 4, 5, 6}; // O×1×1×I
    op.bias = {0.5f, -1, 0};
    const Tensor out = runOne(op, tensorFrom({1, 2, 2}, {1, 10, -1, 2}));
    const std::vector<double> expected = {21.5, 42, 65, 3.5, 4, 7};
    EXPECT_EQ(out.v, expected);

    // 3x3 conv with 2 inputs: the weight for (o, ky, kx, i) sits at ((o·3 + ky)·3 + kx)·2 + i.
    NetOp k3 = makeOp(OpKind::Conv2d, {3, 3, 2}, {3, 3, 1}, 3, 1);
    k3.weights.assign(18, 0.f);
    k3.weights[(1 * 3 + 2) * 2 + 1] = 1.f; // ky 1, kx 2, channel 1
    k3.bias = {0.f};
    const Tensor input = positionCoded({3, 3, 2});
    const Tensor picked = runOne(k3, input);
    EXPECT_EQ(picked.at(1, 1, 0), input.at(1, 2, 1));
    EXPECT_EQ(picked.at(2, 0, 0), input.at(2, 1, 1));
    EXPECT_EQ(picked.at(0, 2, 0), 0.0); // reads column 3: padding
}

// ---- Resize, transposed conv, pointwise ops -------------------------------------------------

TEST(ReferenceNet, ResizeUsesHalfPixelCentresClampedAtTheEdges) {
    // 2x3 -> 4x6. Source rows of the outputs: -0.25 (clamped to 0), 0.25, 0.75, 1.25 (to 1).
    NetOp op = makeOp(OpKind::ResizeBilinear, {2, 3, 1}, {4, 6, 1});
    const Tensor out = runOne(op, tensorFrom({2, 3, 1}, {0, 4, 8, 100, 104, 108}));
    const std::vector<double> row0 = {0, 1, 3, 5, 7, 8}; // columns -0.25, 0.25, ... 2.25
    for (int x = 0; x < 6; ++x) {
        EXPECT_DOUBLE_EQ(out.at(0, x, 0), row0[size_t(x)]) << x;
        EXPECT_DOUBLE_EQ(out.at(1, x, 0), row0[size_t(x)] + 25) << x;
        EXPECT_DOUBLE_EQ(out.at(2, x, 0), row0[size_t(x)] + 75) << x;
        EXPECT_DOUBLE_EQ(out.at(3, x, 0), row0[size_t(x)] + 100) << x;
    }
}

TEST(ReferenceNet, TransposeConvTapFollowsOutputParityWithoutFlip) {
    // in 2x2x2; out[y][x] = bias + Σ_c in[y/2][x/2][c] · w[y%2][x%2][c].
    NetOp op = makeOp(OpKind::TransposeConv2x2, {2, 2, 2}, {4, 4, 1}, 2, 2);
    op.weights = {1, 0, 0, 10, 100, 0, 0, 1000}; // taps (0,0) (0,1) (1,0) (1,1), 2 channels
    op.bias = {0.5f};
    const Tensor in = tensorFrom({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
    const Tensor out = runOne(op, in);
    const std::vector<double> expected = {1.5,   20.5,   3.5,   40.5,   //
                                          100.5, 2000.5, 300.5, 4000.5, //
                                          5.5,   60.5,   7.5,   80.5,   //
                                          500.5, 6000.5, 700.5, 8000.5};
    EXPECT_EQ(out.v, expected);
}

TEST(ReferenceNet, PointwiseGatesAndMeans) {
    const Tensor x = tensorFrom({1, 7, 1}, {-4, -3, -1, 0, 1.5, 3, 5});
    const std::vector<double> hardSwish = {0, 0, -1.0 / 3, 0, 1.125, 3, 5};
    const Tensor hs = runOne(makeOp(OpKind::HardSwish, {1, 7, 1}, {1, 7, 1}), x);
    for (size_t i = 0; i < hardSwish.size(); ++i)
        EXPECT_NEAR(hs.v[i], hardSwish[i], 1e-12) << i;
    const Tensor relu = runOne(makeOp(OpKind::Relu, {1, 7, 1}, {1, 7, 1}), x);
    EXPECT_EQ(relu.v, (std::vector<double>{0, 0, 0, 0, 1.5, 3, 5}));
    const Tensor sig = runOne(makeOp(OpKind::Logistic, {1, 7, 1}, {1, 7, 1}), x);
    EXPECT_DOUBLE_EQ(sig.v[3], 0.5);
    EXPECT_NEAR(sig.v[0], 0.017986209962091559, 1e-15);

    // Global mean per channel, then a gate broadcast over the map.
    const Tensor map = tensorFrom({2, 2, 2}, {1, 10, 2, 20, 3, 30, 6, 60});
    const Tensor mean = runOne(makeOp(OpKind::GlobalMean, {2, 2, 2}, {1, 1, 2}), map);
    EXPECT_EQ(mean.v, (std::vector<double>{3, 30}));
    NetOp mul = makeOp(OpKind::Mul, {2, 2, 2}, {2, 2, 2});
    mul.inputs[1] = 1;
    const Tensor gated = refnet::runOp(mul, {map, tensorFrom({1, 1, 2}, {2, -1})});
    EXPECT_EQ(gated.v, (std::vector<double>{2, -10, 4, -20, 6, -30, 12, -60}));
}

TEST(ReferenceNet, RunAllFeedsEachOpTheTensorsItNames) {
    // input -> conv 1x1 (x2) -> relu -> add(input, relu): checks ids 0, 1, 2 and the result list.
    NetModel m;
    m.input = {1, 2, 3};
    NetOp conv = makeOp(OpKind::Conv2d, m.input, {1, 2, 3});
    conv.weights = {-2, 0, 0, 0, 2, 0, 0, 0, 2};
    conv.bias = {0, 0, 0};
    NetOp relu = makeOp(OpKind::Relu, m.input, m.input);
    relu.inputs[0] = tensorOf(0);
    NetOp add = makeOp(OpKind::Add, m.input, m.input);
    add.inputs[0] = kInputTensor;
    add.inputs[1] = tensorOf(1);
    m.ops = {conv, relu, add};
    m.output = tensorOf(2);
    const Tensor in = tensorFrom(m.input, {1, 2, 3, 4, 5, 6});
    const std::vector<Tensor> all = refnet::runAll(m, in);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].v, in.v);
    EXPECT_EQ(all[1].v, (std::vector<double>{-2, 4, 6, -8, 10, 12}));
    EXPECT_EQ(all[3].v, (std::vector<double>{1, 6, 9, 4, 15, 18}));
}

TEST(ReferenceNet, ResizeToModelAveragesBoxesAndKeepsTheTopRowFirst) {
    // 4x2 picture (w 4, h 2): top row red/black alternating pairs, bottom row white.
    const uint8_t px[] = {255, 0,   0,   255, 255, 0,   0,   255, 0,   0,   0,
                          255, 0,   0,   0,   255, 255, 255, 255, 255, 255, 255,
                          255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const Tensor t = refnet::resizeToModel(px, 4, 2, {2, 2, 3});
    EXPECT_EQ(t.shape, (Shape{2, 2, 3}));
    EXPECT_EQ(t.at(0, 0, 0), 1.0); // the red pair, top row
    EXPECT_EQ(t.at(0, 0, 1), 0.0);
    EXPECT_EQ(t.at(0, 1, 0), 0.0); // the black pair
    EXPECT_EQ(t.at(1, 1, 2), 1.0); // white bottom row
    // 4 -> 3 columns and 2 -> 1 rows: each output averages 4/3 columns of both rows by area.
    const Tensor third = refnet::resizeToModel(px, 4, 2, {1, 3, 3});
    EXPECT_NEAR(third.at(0, 0, 0), 1.0, 1e-12);  // columns 0 and 1/3 of 1: red over white
    EXPECT_NEAR(third.at(0, 1, 0), 0.75, 1e-12); // 2/3 red, 2/3 black over white
    EXPECT_NEAR(third.at(0, 2, 0), 0.5, 1e-12);  // black over white
    EXPECT_NEAR(third.at(0, 1, 1), 0.5, 1e-12);  // green: none on top, white below
}

// ---- The real models on photographs ----------------------------------------------------------

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

Picture loadPhoto(const std::string& name) {
    testsupport::PngPixels photo = testsupport::loadTestPhoto(name);
    return {photo.width, photo.height, std::move(photo.rgba)};
}

/// Rows [y0, y1) of a picture as a picture.
Picture cropRows(const Picture& p, int y0, int y1) {
    Picture c{p.w, y1 - y0, {}};
    c.rgba.assign(p.rgba.begin() + long(size_t(y0) * p.w * 4),
                  p.rgba.begin() + long(size_t(y1) * p.w * 4));
    return c;
}

NetModel embedded(PersonNet which) {
    const ModelBytes b = embeddedPersonNet(which);
    NetModel m;
    std::string error;
    EXPECT_TRUE(parseNetModel(b.data, b.size, m, error)) << error;
    return m;
}

/// A box as fractions of the picture, top-left origin.
struct Box {
    double x0, y0, x1, y1;
};

double meanIn(const Tensor& mask, Box b) {
    double sum = 0;
    int n = 0;
    for (int y = int(b.y0 * mask.shape.h); y < int(b.y1 * mask.shape.h); ++y)
        for (int x = int(b.x0 * mask.shape.w); x < int(b.x1 * mask.shape.w); ++x, ++n)
            sum += mask.at(y, x, 0);
    return n ? sum / n : -1;
}

struct PhotoCase {
    const char* name;
    PersonNet net;
    int cropTop, cropBottom; ///< rows kept (both 0: the whole picture)
    std::vector<Box> person, background;
};

void PrintTo(const PhotoCase& c, std::ostream* os) {
    *os << c.name << (c.net == PersonNet::Square ? " square" : " landscape");
}

class PersonPhotos : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PersonPhotos, PersonInBackgroundOut) {
    const PhotoCase& c = GetParam();
    Picture photo = loadPhoto(c.name);
    ASSERT_FALSE(photo.rgba.empty());
    if (c.cropBottom > 0) photo = cropRows(photo, c.cropTop, c.cropBottom);
    const NetModel m = embedded(c.net);
    const Tensor input = refnet::resizeToModel(photo.rgba.data(), photo.w, photo.h, m.input);
    const std::vector<Tensor> all = refnet::runAll(m, input);
    ASSERT_EQ(all.size(), m.ops.size() + 1);
    for (size_t k = 0; k < m.ops.size(); ++k)
        ASSERT_EQ(all[k + 1].shape, m.ops[k].out) << k;
    const Tensor& mask = all[size_t(m.output)];
    for (double p : mask.v)
        ASSERT_TRUE(p >= 0 && p <= 1);
    for (const Box& b : c.person) {
        const double mean = meanIn(mask, b);
        EXPECT_GT(mean, 0.9) << "person box " << b.x0 << "," << b.y0;
        std::printf("[          ] %s person box %.2f,%.2f: mean P %.3f\n", c.name, b.x0, b.y0,
                    mean);
    }
    for (const Box& b : c.background) {
        const double mean = meanIn(mask, b);
        EXPECT_LT(mean, 0.1) << "background box " << b.x0 << "," << b.y0;
        std::printf("[          ] %s background box %.2f,%.2f: mean P %.3f\n", c.name, b.x0, b.y0,
                    mean);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reference, PersonPhotos,
    ::testing::Values(
        // Eileen Collins in an orange suit before a grey backdrop, flag on the left.
        PhotoCase{"astronaut.png",
                  PersonNet::Square,
                  0,
                  0,
                  {{0.36, 0.14, 0.52, 0.33}, {0.12, 0.63, 0.58, 0.97}},
                  {{0.59, 0.04, 0.72, 0.27}, {0.0, 0.0, 0.12, 0.23}}},
        // The same photograph cut to 16:9 (head and shoulders) for the landscape model.
        PhotoCase{"astronaut.png",
                  PersonNet::Landscape,
                  0,
                  288,
                  {{0.36, 0.24, 0.52, 0.59}},
                  {{0.59, 0.07, 0.72, 0.49}, {0.0, 0.0, 0.12, 0.42}}},
        // A man in a dark coat at a tripod, sky and grass behind (greyscale).
        PhotoCase{"camera.png",
                  PersonNet::Square,
                  0,
                  0,
                  {{0.35, 0.21, 0.48, 0.36}, {0.04, 0.51, 0.29, 0.94}},
                  {{0.60, 0.02, 0.98, 0.20}, {0.82, 0.55, 0.99, 0.90}}}),

    [](const ::testing::TestParamInfo<PhotoCase>& p) {
        const std::string name = p.param.name;
        return name.substr(0, name.find('.')) +
               (p.param.net == PersonNet::Square ? "Square" : "Landscape");
    });

} // namespace

namespace {

/// Per-channel means and sampled values of one tensor, as the fixture script prints them.
struct TensorSummary {
    Shape shape;
    std::vector<double> means;
    struct Sample {
        int y, x, c;
        double v;
    };
    std::vector<Sample> samples;
};

TensorSummary readSummary(const std::string& path) {
    std::ifstream f(path);
    EXPECT_TRUE(f) << "cannot read " << path;
    TensorSummary s;
    std::string word;
    while (f >> word) {
        if (word == "shape") {
            f >> s.shape.h >> s.shape.w >> s.shape.c;
        } else if (word == "mean") {
            int c;
            double v;
            f >> c >> v;
            s.means.push_back(v);
        } else if (word == "sample") {
            TensorSummary::Sample p;
            f >> p.y >> p.x >> p.c >> p.v;
            s.samples.push_back(p);
        } else {
            std::getline(f, word); // comment line
        }
    }
    return s;
}

TEST(StockRuntime, LandscapeAgreesWithTfliteBeforeTheCustomConv) {
    // Made by tests/nn/fixtures/make-tflite-fixture.js with the stock runtime (float32).
    const TensorSummary stock = readSummary(std::string(testsupport::sourceDir()) +
                                            "/tests/nn/fixtures/tflite-landscape-astronaut.txt");
    const Picture crop = cropRows(loadPhoto("astronaut.png"), 0, 288);
    ASSERT_FALSE(crop.rgba.empty());
    const NetModel m = embedded(PersonNet::Landscape);
    ASSERT_EQ(m.ops[134].kind, OpKind::TransposeConv2x2);
    const std::vector<Tensor> all =
        refnet::runAll(m, refnet::resizeToModel(crop.rgba.data(), crop.w, crop.h, m.input));
    const Tensor& t = all[size_t(m.ops[134].inputs[0])];
    ASSERT_EQ(t.shape, stock.shape);
    ASSERT_EQ(stock.means.size(), size_t(t.shape.c));
    ASSERT_FALSE(stock.samples.empty());
    double worst = 0;
    for (int c = 0; c < t.shape.c; ++c) {
        double sum = 0;
        for (int y = 0; y < t.shape.h; ++y)
            for (int x = 0; x < t.shape.w; ++x)
                sum += t.at(y, x, c);
        const double mean = sum / (t.shape.h * t.shape.w);
        EXPECT_NEAR(mean, stock.means[size_t(c)], 1e-4 * (1 + std::abs(mean))) << "channel " << c;
        worst = std::max(worst, std::abs(mean - stock.means[size_t(c)]));
    }
    for (const TensorSummary::Sample& p : stock.samples) {
        const double v = t.at(p.y, p.x, p.c);
        EXPECT_NEAR(v, p.v, 1e-4 * (1 + std::abs(v))) << p.y << "," << p.x << "," << p.c;
        worst = std::max(worst, std::abs(v - p.v));
    }
    std::printf("[          ] largest difference from the stock runtime: %.2e\n", worst);
}

} // namespace
