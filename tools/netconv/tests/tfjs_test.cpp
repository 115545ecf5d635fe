// The TF.js front end on a graph model written here (model.json + weight bytes): a byte
// input with its mean and scale, a fused convolution with float32 HWIO weights and ReLU6, a
// bias-less depthwise convolution with uint8-quantized weights, a resize sized by shape
// arithmetic, a 1×1 convolution with float16 weights and a logistic; run on the reference
// against numbers worked out here in TF's own layouts. Then a table of broken models.
#include "graph_mapping.h"
#include "model_writer.h"
#include "tfjs_model.h"

#include "tests/nn/PoseNetOps.h"
#include "nn/ReferenceNet.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace netconv;
using Json = nlohmann::json;
using fx::nn::OpKind;

// Attribute strings stay base64-coded here because Node::text and Node::texts in the reader decode
// every "s" value before comparing it.
const char* const kFused[] = {"Qmlhc0FkZA==", "UmVsdTY="}; // "BiasAdd", "Relu6"
const char* const kSame = "U0FNRQ==";                      // "SAME"

// Collects a graph model in pieces: nodes for modelTopology, manifest entries, and one byte string
// holding every constant back to back in the order added, so each entry's place in the shards
// follows from the sizes of the entries before it.
struct Model {
    Json nodes = Json::array();
    Json weights = Json::array();
    std::vector<uint8_t> bin;
    std::vector<std::string> paths = {"w.bin"};

    // Returns the new node's attr object so the caller can set attributes; the reference lives
    // inside nodes and is only good until the next node or constant call adds another node.
    Json& node(const std::string& name, const std::string& op, std::vector<std::string> in = {}) {
        nodes.push_back({{"name", name}, {"op", op}, {"input", in}, {"attr", Json::object()}});
        return nodes.back()["attr"];
    }
    // Adds a Const node and a manifest entry carrying the node's name, then appends the raw bytes;
    // n must be the entry's byte size.
    void constant(const std::string& name, Json entry, const void* bytes, size_t n) {
        node(name, "Const");
        entry["name"] = name;
        weights.push_back(entry);
        const auto* b = static_cast<const uint8_t*>(bytes);
        bin.insert(bin.end(), b, b + n);
    }
    // Four bytes per value, copied in host byte order.
    void floats(const std::string& name, std::vector<int> shape, const std::vector<float>& v) {
        constant(name, {{"shape", shape}, {"dtype", "float32"}}, v.data(), v.size() * 4);
    }
    // The manifest keeps dtype float32 and marks the stored values as float16, two bytes each.
    void halves(const std::string& name, std::vector<int> shape, const std::vector<uint16_t>& v) {
        constant(name,
                 {{"shape", shape},
                  {"dtype", "float32"},
                  {"quantization", {{"dtype", "float16"}, {"original_dtype", "float32"}}}},
                 v.data(), v.size() * 2);
    }
    // One byte per value, with the min and scale the uint8 quantization carries; the "uint8
    // without scale" case removes the scale again.
    void bytes(const std::string& name, std::vector<int> shape, const std::vector<uint8_t>& v,
               double min, double scale) {
        constant(name,
                 {{"shape", shape},
                  {"dtype", "float32"},
                  {"quantization", {{"dtype", "uint8"}, {"min", min}, {"scale", scale}}}},
                 v.data(), v.size());
    }
    // A 1-D int32 constant whose shape is its length.
    void ints(const std::string& name, const std::vector<int>& v) {
        constant(name, {{"shape", {int(v.size())}}, {"dtype", "int32"}}, v.data(), v.size() * 4);
    }
    // One manifest group lists every shard path and every weight; the sharding test replaces paths
    // to split the same bytes over two files.
    std::string json() const {
        return Json{{"format", "graph-model"},
                    {"modelTopology", {{"node", nodes}}},
                    {"weightsManifest", {{{"paths", paths}, {"weights", weights}}}}}
            .dump();
    }
};

// First layer's weights in TF's H×W×I×O order: kW1[i][o].
const float kW1[3][2] = {{1, -0.5f}, {0.25f, 2}, {-0.5f, 0.75f}};
const float kB1[2] = {0.5f, 1};
const float kMean[3] = {10, 20, 30};
const double kDepthCentre[2] = {2, -0.5}; // the depthwise kernels' centre taps; others 0
const double kW2[2] = {0.5, -0.25}, kB2 = 0.125;

// Integer lists are written as strings; jsonInt in the reader accepts strings as well as numbers.
Json intList(std::vector<int> v) {
    Json list = Json::array();
    for (int i : v)
        list.push_back(std::to_string(i));
    return {{"list", {{"i", list}}}};
}

// Builds image → cast → centred → scaled → conv → depth → up → head → out, with up's size computed
// from depth's shape, plus a TopKV2 that only reads out.
Model testModel() {
    Model m;
    // Height and width are -1 so the reader takes them from its height and width arguments.
    m.node("image", "Placeholder")["shape"] = {
        {"shape",
         {{"dim", {{{"size", "1"}}, {{"size", "-1"}}, {{"size", "-1"}}, {{"size", "3"}}}}}}};
    // An int32 placeholder makes the reader report a byte input.
    m.nodes.back()["attr"]["dtype"] = {{"type", "DT_INT32"}};
    m.node("cast", "Cast", {"image"})["DstT"] = {{"type", "DT_FLOAT"}};
    // One value per channel, shaped 1×1×1×3, while half below is a scalar with empty shape; the
    // input fold accepts either form.
    m.floats("mean", {1, 1, 1, 3}, {kMean[0], kMean[1], kMean[2]});
    m.node("centred", "Sub", {"cast", "mean"});
    m.floats("half", {}, {0.5f});
    m.node("scaled", "Mul", {"centred", "half"});

    // With H = W = 1, HWIO order is kW1 flattened row by row: element (i, o) lands at index 2·i +
    // o.
    std::vector<float> w1;
    for (const auto& row : kW1)
        w1.insert(w1.end(), row, row + 2);
    m.floats("w1", {1, 1, 3, 2}, w1);
    m.floats("b1", {2}, {kB1[0], kB1[1]});
    Json& conv = m.node("conv", "_FusedConv2D", {"scaled", "w1", "b1"});
    conv["fused_ops"] = {{"list", {{"s", {kFused[0], kFused[1]}}}}};
    conv["strides"] = intList({1, 1, 1, 1});
    conv["padding"] = {{"s", kSame}};

    // uint8 taps: value = q · 0.5 − 2, so 4 → 0, 8 → 2, 3 → −0.5.
    std::vector<uint8_t> dq(3 * 3 * 2, 4);
    // The HWCM index is ((y·3 + x)·2 + c) with M = 1; y = x = 1 picks the centre, index 8 for
    // channel 0 and 9 for channel 1.
    dq[(1 * 3 + 1) * 2 + 0] = 8;
    dq[(1 * 3 + 1) * 2 + 1] = 3;
    m.bytes("dw", {3, 3, 2, 1}, dq, -2, 0.5);
    Json& depth = m.node("depth", "DepthwiseConv2dNative", {"conv", "dw"});
    depth["strides"] = intList({1, 1, 1, 1});
    depth["padding"] = {{"s", kSame}};

    // Shape(depth) is 1×2×2×2, slicing [1, 3) keeps 2×2 and the Mul doubles it to 4×4; the reader
    // folds all of it into int32 constants.
    m.node("shape", "Shape", {"depth"});
    m.ints("from", {1});
    m.ints("to", {3});
    m.ints("step", {1});
    m.node("hw", "StridedSlice", {"shape", "from", "to", "step"});
    m.ints("two", {2});
    m.node("size", "Mul", {"hw", "two"});
    // The ":0" suffix names the same tensor as plain "size".
    m.node("up", "ResizeBilinear", {"depth", "size:0"})["half_pixel_centers"] = {{"b", true}};

    m.halves("w2", {1, 1, 2, 1}, {0x3800, 0xB400}); // 0.5, −0.25
    m.halves("b2", {1}, {0x3000});                  // 0.125
    Json& head = m.node("head", "_FusedConv2D", {"up", "w2", "b2"});
    // Bias only, so the head convolution gets no fused activation and the logistic follows as its
    // own op.
    head["fused_ops"] = {{"list", {{"s", {kFused[0]}}}}};
    head["strides"] = intList({1, 1, 1, 1});
    head["padding"] = {{"s", kSame}};
    m.node("out", "Sigmoid", {"head"});
    m.ints("k", {1});
    m.node("best", "TopKV2", {"out", "k"}); // not needed for "out": never mapped
    return m;
}

// Serves only "w.bin"; any other shard name throws, which the "missing shard" case relies on. The
// lambda holds its own copy of the bytes.
ShardReader memory(const Model& m) {
    return [bin = m.bin](const std::string& path) {
        if (path != "w.bin") throw std::runtime_error("no such file");
        return bin;
    };
}

// Maps only what output "out" needs.
MappedNet mapOut(const TfjsModel& t) {
    MapOptions options;
    options.output = "out";
    return mapGraph(t.graph, options);
}

/// Pixels of the 2×2 test picture (0…255, RGB).
const int kPixels[2][2][3] = {{{30, 20, 10}, {0, 40, 200}}, {{12, 22, 32}, {255, 0, 90}}};

/// The expected answer at the four corners, worked out in TF's layouts: the resize keeps a 2×2
/// map's values at the corners of its 4×4 output.
double expectedCorner(int y, int x) {
    // Each output corner depends on one input pixel, since conv and head are 1×1 and only the
    // depthwise centre taps are non-zero. Pixel (0,0) = 30,20,10 gives x01 = 10,0,−10, then c1 =
    // clamp(15.5) = 6 and clamp(−11.5) = 0, so z = 0.125 + 0.5·2·6 = 6.125.
    double x01[3], c1[2];
    for (int i = 0; i < 3; ++i)
        x01[i] = (kPixels[y][x][i] - kMean[i]) * 0.5;
    for (int o = 0; o < 2; ++o) {
        double sum = kB1[o];
        for (int i = 0; i < 3; ++i)
            sum += kW1[i][o] * x01[i];
        // ReLU6 of the biased sum.
        c1[o] = std::clamp(sum, 0.0, 6.0);
    }
    const double z = kB2 + kW2[0] * kDepthCentre[0] * c1[0] + kW2[1] * kDepthCentre[1] * c1[1];
    return 1 / (1 + std::exp(-z));
}

TEST(Tfjs, ReadsAGraphModelAndRunsItToKnownNumbers) {
    const Model m = testModel();
    // The 2 and 2 fill the placeholder's −1 height and width.
    const TfjsModel t = readTfjsModel(m.json(), memory(m), 2, 2);
    EXPECT_TRUE(t.byteInput);
    for (int c = 0; c < 3; ++c) {
        // Sub leaves the offset at −mean and Mul by 0.5 halves scale and offset, so channel 0 ends
        // with offset −5.
        EXPECT_DOUBLE_EQ(t.affine.scale[size_t(c)], 0.5);
        EXPECT_DOUBLE_EQ(t.affine.offset[size_t(c)], -kMean[c] * 0.5);
    }
    const fx::nn::NetModel net = toNetModel(mapOut(t));
    std::vector<OpKind> kinds;
    for (const fx::nn::NetOp& op : net.ops)
        kinds.push_back(op.kind);
    // Cast, Sub, Mul and the shape arithmetic fold away, ReLU6 follows the first convolution as
    // its own op, and TopKV2 is not on the way to out.
    EXPECT_EQ(kinds,
              (std::vector<OpKind>{OpKind::Conv2d, fx::nn::kOpRelu6, OpKind::DepthwiseConv2d,
                                   OpKind::ResizeBilinear, OpKind::Conv2d, OpKind::Logistic}));
    EXPECT_EQ(net.ops[2].bias, std::vector<float>(2, 0.0f)); // the bias-less depthwise
    EXPECT_EQ(net.ops[3].out, (fx::nn::Shape{4, 4, 2}));     // folded from Shape × 2

    // The net's input starts after the folded arithmetic, so the test applies the affine to the
    // pixels itself.
    refnet::Tensor in = refnet::zeros(net.input);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                in.at(y, x, c) =
                    kPixels[y][x][c] * t.affine.scale[size_t(c)] + t.affine.offset[size_t(c)];
    // runAll yields every tensor; the net's output index picks the logistic's.
    const refnet::Tensor out = refnet::runAll(net, in)[size_t(net.output)];
    ASSERT_EQ(out.shape, (fx::nn::Shape{4, 4, 1}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_NEAR(out.at(3 * y, 3 * x, 0), expectedCorner(y, x), 1e-9) << y << "," << x;
}

TEST(Tfjs, ReadsShardsFromTheModelsFolderInManifestOrder) {
    const Model m = testModel();
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tfjs-shards";
    std::filesystem::create_directories(dir);
    const size_t half = m.bin.size() / 2 + 1; // splits a weight across the two files
    std::ofstream(dir / "a.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(m.bin.data()), std::streamsize(half));
    std::ofstream(dir / "b.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(m.bin.data() + half),
               std::streamsize(m.bin.size() - half));
    Model split = m;
    split.paths = {"a.bin", "b.bin"};
    // model.json goes into the same folder so readTfjsModelFile finds a.bin and b.bin beside it.
    std::ofstream(dir / "model.json") << split.json();
    const TfjsModel fromFiles = readTfjsModelFile((dir / "model.json").string(), 2, 2);
    const TfjsModel fromMemory = readTfjsModel(m.json(), memory(m), 2, 2);
    // Equal written bytes show that the two shards joined in manifest order give the same weights
    // as the single buffer.
    EXPECT_EQ(writeModel(mapOut(fromFiles)), writeModel(mapOut(fromMemory)));
}

// One damaged model: a label for the failure report, the change made to a fresh test model, and
// text the error must contain.
struct Broken {
    const char* what;
    std::function<void(Model&)> damage;
    const char* message; ///< expected in the error
};

TEST(Tfjs, BrokenModelsAreRefusedWithAMessageNamingTheFault) {
    // Changes the op of every node with the given name.
    const auto setOp = [](const std::string& name, const std::string& op) {
        return [=](Model& m) {
            for (Json& n : m.nodes)
                if (n["name"] == name) n["op"] = op;
        };
    };
    // Manifest order is mean, half, w1, …, k, so index 1 is half and the last bytes are k's. best
    // is the last node; rerouting its input fails although out never needs it, because the reader
    // orders every node.
    const Broken cases[] = {
        {"missing shard", [](Model& m) { m.paths.push_back("w2.bin"); },
         "weight shard w2.bin: no such file"},
        {"short shard", [](Model& m) { m.bin.resize(m.bin.size() - 1); },
         "weight k runs past the end of its shards"},
        {"complex weights", [](Model& m) { m.weights[0]["dtype"] = "complex64"; },
         "dtype complex64 is not supported"},
        {"int8 quantization",
         [](Model& m) {
             // Gives w1 an int8 quantization.
             m.weights[2]["quantization"] = {{"dtype", "int8"}};
         },
         "dtype int8 is not supported"},
        {"uint8 without scale",
         [](Model& m) {
             // Drops scale from dw's quantization while min stays.
             for (Json& w : m.weights)
                 if (w["name"] == "dw") w["quantization"].erase("scale");
         },
         "uint8 quantization without min and scale"},
        {"constant without weights", [](Model& m) { m.weights.erase(m.weights.begin() + 1); },
         "node half (Const): no weights in the manifest"},
        {"input no node makes", [](Model& m) { m.nodes.back()["input"][0] = "nowhere"; },
         "reads nowhere, which no node makes"},
        {"unknown op on the way", setOp("out", "Softplus"), "(Softplus): operator not supported"},
        {"unsupported fused activation",
         [](Model& m) {
             // Swaps the second fused op, so the convolution turns into an unsupported op whose
             // name lists its padding and fused ops.
             for (Json& n : m.nodes)
                 if (n["name"] == "conv")
                     n["attr"]["fused_ops"]["list"]["s"][1] = "TGVha3lSZWx1"; // LeakyRelu
         },
         "_FusedConv2D(SAME,BiasAdd,LeakyRelu)"},
        {"byte input never cast",
         [](Model& m) {
             // image now has two readers, so the Cast is no longer folded and the input stays
             // int32.
             for (Json& n : m.nodes)
                 if (n["name"] == "centred") n["input"][0] = "image";
         },
         "the input must be float32"},
    };
    // Every case starts from a fresh model; a case that throws nothing leaves error empty and
    // fails the check.
    for (const Broken& c : cases) {
        Model m = testModel();
        c.damage(m);
        std::string error;
        try {
            const TfjsModel t = readTfjsModel(m.json(), memory(m), 2, 2);
            mapOut(t);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.what << ": got \"" << error << "\"";
    }
    std::string error;
    try {
        // Truncated JSON; catching TfjsError checks that the parse failure comes wrapped in that
        // type.
        readTfjsModel("{\"modelTopology\": ", {}, 2, 2);
    } catch (const TfjsError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("malformed model.json"), std::string::npos) << error;
}

} // namespace
