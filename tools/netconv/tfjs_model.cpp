/*
 * Turns a TF.js graph model into a TfGraph of TFLite-style tensors and operators plus an input
 * affine. readTfjsModel parses model.json, gets the constants through readWeights and the shard
 * reader, and hands them to GraphReader, which indexes the nodes, orders them so each follows its
 * inputs and translates them in that order. Translation folds a cast and per-channel arithmetic on
 * the input into the affine, evaluates integer shape arithmetic into int32 constants, rearranges
 * convolution weights, and turns any node it cannot express into a custom op named after the TF
 * op. JSON and logic errors come out as TfjsError.
 */
#include "tfjs_model.h"

#include "fx/nn/NetModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace netconv {
namespace {

using Json = nlohmann::json;

// Each digit adds 6 bits and a byte is emitted once 8 are pending, so four digits give three bytes
// and two digits give one, the leftover 4 bits dropped.
std::string base64Decode(const std::string& in) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char ch : in) {
        const size_t d = digits.find(ch);
        if (d == std::string::npos) break; // '=' padding ends the data
        bits = bits << 6 | unsigned(d);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xff));
        }
    }
    return out;
}

// Integers may come as strings; stoi throws std::invalid_argument on text that is not a number,
// which readTfjsModel reports as a malformed model.json.
int jsonInt(const Json& v) {
    return v.is_string() ? std::stoi(v.get<std::string>()) : v.get<int>();
}

// One graph node with its attr object kept as JSON; each accessor returns its default when the
// attribute or the expected value kind is missing.
struct Node {
    std::string name, op;
    std::vector<std::string> inputs; ///< "node" or "node:k"; control inputs dropped
    Json attr;

    const Json* attribute(const char* key) const {
        return attr.contains(key) ? &attr[key] : nullptr;
    }
    // "s" values are base64-coded and are decoded here.
    std::string text(const char* key, const std::string& otherwise = "") const {
        const Json* a = attribute(key);
        return a && a->contains("s") ? base64Decode((*a)["s"].get<std::string>()) : otherwise;
    }
    // Reads attr[key].list.i; empty when any level is missing.
    std::vector<int> ints(const char* key) const {
        std::vector<int> v;
        const Json* a = attribute(key);
        if (a && a->contains("list") && (*a)["list"].contains("i"))
            for (const Json& i : (*a)["list"]["i"])
                v.push_back(jsonInt(i));
        return v;
    }
    std::vector<std::string> texts(const char* key) const {
        std::vector<std::string> v;
        const Json* a = attribute(key);
        if (a && a->contains("list") && (*a)["list"].contains("s"))
            for (const Json& s : (*a)["list"]["s"])
                v.push_back(base64Decode(s.get<std::string>()));
        return v;
    }
    int integer(const char* key, int otherwise = 0) const {
        const Json* a = attribute(key);
        return a && a->contains("i") ? jsonInt((*a)["i"]) : otherwise;
    }
    bool flag(const char* key) const {
        const Json* a = attribute(key);
        return a && a->contains("b") && (*a)["b"].get<bool>();
    }
};

class GraphReader {
  public:
    // Inputs beginning with '^' are control dependencies and are dropped; a later node with the
    // same name replaces the earlier one in index_.
    GraphReader(const Json& topology, std::map<std::string, Constant> weights, int h, int w)
        : weights_(std::move(weights)), height_(h), width_(w) {
        for (const Json& n : topology.at("node")) {
            Node node;
            node.name = n.at("name").get<std::string>();
            node.op = n.at("op").get<std::string>();
            for (const Json& in : n.value("input", Json::array()))
                if (in.get<std::string>().rfind('^', 0) != 0) node.inputs.push_back(in);
            node.attr = n.value("attr", Json::object());
            index_[node.name] = nodes_.size();
            nodes_.push_back(std::move(node));
        }
        // Counts every read of a node, so "x" and "x:1" both count as reads of x.
        for (const Node& n : nodes_)
            for (const std::string& in : n.inputs)
                ++consumers_[nodeOf(in)];
    }

    // Every node is translated, needed or not; outputs come only from the signature, skipping
    // names whose node is absent, and stay empty without a signature.
    TfjsModel read(const Json& signature) {
        for (size_t i : order())
            translate(nodes_[i]);
        if (input_ < 0) throw TfjsError("the graph has no input placeholder");
        out_.graph.inputs = {input_};
        if (signature.contains("outputs"))
            for (const auto& [key, output] : signature["outputs"].items()) {
                const std::string name = output.value("name", "");
                if (index_.count(nodeOf(name))) out_.graph.outputs.push_back(tensor(name));
            }
        return std::move(out_);
    }

  private:
    // "conv:1" gives "conv"; a name without a colon is returned whole.
    static std::string nodeOf(const std::string& input) {
        const size_t colon = input.find(':');
        return colon == std::string::npos ? input : input.substr(0, colon);
    }

    /// Every node, each after the nodes it reads.
    std::vector<size_t> order() const {
        // Depth-first walk with an explicit stack of (node, next input), each node emitted once
        // all its inputs are; it covers every node, so a missing input or a cycle anywhere throws,
        // even off the path to the outputs.
        std::vector<size_t> out;
        std::vector<int> state(nodes_.size(), 0); // 0 new, 1 on the path, 2 done
        std::vector<std::pair<size_t, size_t>> stack;
        for (size_t root = 0; root < nodes_.size(); ++root) {
            if (state[root]) continue;
            stack.push_back({root, 0});
            state[root] = 1;
            while (!stack.empty()) {
                // The binding refers into stack and may dangle after push_back, which is why the
                // loop continues at once and rebinds.
                auto& [i, next] = stack.back();
                if (next < nodes_[i].inputs.size()) {
                    const std::string& in = nodes_[i].inputs[next++];
                    const auto it = index_.find(nodeOf(in));
                    if (it == index_.end())
                        throw TfjsError("node " + nodes_[i].name + " reads " + in +
                                        ", which no node makes");
                    // Meeting a node still on the current path again means a cycle.
                    if (state[it->second] == 1)
                        throw TfjsError("the graph has a cycle through " + in);
                    if (state[it->second] == 0) {
                        state[it->second] = 1;
                        stack.push_back({it->second, 0});
                    }
                    continue;
                }
                state[i] = 2;
                out.push_back(i);
                stack.pop_back();
            }
        }
        return out;
    }

    // The name's entry in tensors_ now points at the new tensor, replacing any earlier one.
    int newTensor(const std::string& name, std::vector<int> shape, int type = kTfFloat32) {
        TfTensor t;
        t.name = name;
        t.shape = std::move(shape);
        t.type = type;
        out_.graph.tensors.push_back(std::move(t));
        return tensors_[name] = int(out_.graph.tensors.size()) - 1;
    }

    /// The tensor an input names ("node", "node:0" and "node:k"), made on first use of a later
    /// output.
    int tensor(const std::string& input) {
        // "size:0" and "size" share one key; other suffixes such as ":1" are kept.
        const std::string key = input.size() > 2 && input.compare(input.size() - 2, 2, ":0") == 0
                                    ? input.substr(0, input.size() - 2)
                                    : input;
        const auto it = tensors_.find(key);
        if (it != tensors_.end()) return it->second;
        // An unseen name gets a tensor of unknown shape; if its node already emitted an operator
        // the tensor joins that operator's outputs, so "split:1" becomes another output of split.
        const int t = newTensor(key, {});
        const auto producer = operatorOf_.find(nodeOf(key));
        if (producer != operatorOf_.end())
            out_.graph.operators[producer->second].outputs.push_back(t);
        return t;
    }

    // The reference points into the tensor list and goes stale once newTensor adds a tensor.
    const TfTensor& record(const std::string& input) {
        return out_.graph.tensors[size_t(tensor(input))];
    }

    /// Values of a float constant (stored as float16).
    std::vector<double> floats(const std::string& input) {
        // Only float16 constants give values, read as little-endian halves; any other type gives
        // an empty list, which the input fold treats as not foldable.
        const TfTensor& t = record(input);
        std::vector<double> v;
        if (t.type != kTfFloat16) return v;
        for (size_t i = 0; i + 1 < t.data.size(); i += 2)
            v.push_back(fromHalf(uint16_t(t.data[i] | t.data[i + 1] << 8)));
        return v;
    }

    // Copies whole int32 values; other types give an empty list, which foldShapeArithmetic and
    // resize take as not constant.
    std::vector<int> ints(const std::string& input) {
        const TfTensor& t = record(input);
        std::vector<int> v(t.type == kTfInt32 ? t.data.size() / 4 : 0);
        if (!v.empty()) std::memcpy(v.data(), t.data.data(), v.size() * 4);
        return v;
    }

    // The node's name now names an int32 constant holding these values.
    void setInts(const Node& n, const std::vector<int>& values) {
        const int t = newTensor(n.name, {int(values.size())}, kTfInt32);
        out_.graph.tensors[size_t(t)].data.resize(values.size() * 4);
        std::memcpy(out_.graph.tensors[size_t(t)].data.data(), values.data(), values.size() * 4);
    }

    // Messages read "node NAME (OP): why", as the broken-model cases expect.
    [[noreturn]] void refuse(const Node& n, const std::string& why) const {
        throw TfjsError("node " + n.name + " (" + n.op + "): " + why);
    }

    // Folds are tried before the op-specific translations, so a Mul on the input or on integer
    // constants never becomes an elementwise op.
    void translate(const Node& n) {
        if (n.op == "Const") return constant(n);
        if (n.op == "Placeholder") return placeholder(n);
        // An alias: the node's name maps to its input's tensor and no operator is made.
        if (n.op == "Identity" || n.op == "StopGradient") {
            tensors_[n.name] = tensor(n.inputs.at(0));
            return;
        }
        if (foldInputArithmetic(n) || foldShapeArithmetic(n)) return;
        if (n.op == "_FusedConv2D" || n.op == "Conv2D") return convolution(n, false);
        if (n.op == "FusedDepthwiseConv2dNative" || n.op == "DepthwiseConv2dNative")
            return convolution(n, true);
        if (n.op == "AddV2" || n.op == "Add") return elementwise(n, kTfAdd);
        if (n.op == "Mul") return elementwise(n, kTfMul);
        if (n.op == "Relu") return elementwise(n, kTfRelu);
        if (n.op == "Sigmoid") return elementwise(n, kTfLogistic);
        if (n.op == "ResizeBilinear") return resize(n);
        // Anything else becomes a custom op carrying the TF op name, with an unknown shape.
        emit(n, kTfjsOnly, {}, {});
    }

    void constant(const Node& n) {
        const auto w = weights_.find(n.name);
        // refuse throws, so w is valid below.
        if (w == weights_.end()) refuse(n, "no weights in the manifest");
        const int t = newTensor(n.name, w->second.shape, w->second.type);
        out_.graph.tensors[size_t(t)].data = w->second.data;
    }

    void placeholder(const Node& n) {
        if (input_ >= 0) refuse(n, "a second input (one is supported)");
        std::vector<int> shape;
        const Json* s = n.attribute("shape");
        if (s && s->contains("shape") && (*s)["shape"].contains("dim"))
            for (const Json& d : (*s)["shape"]["dim"])
                shape.push_back(jsonInt(d.at("size")));
        // Dims of −1 take the height and width passed in, the batch is forced to 1 and fixed dims
        // must match: 1×−1×−1×3 with 2 and 2 gives 1×2×2×3.
        if (shape.size() != 4) refuse(n, "the input must be 1xHxWxC");
        shape[0] = 1;
        if (shape[1] < 0) shape[1] = height_;
        if (shape[2] < 0) shape[2] = width_;
        if (shape[1] != height_ || shape[2] != width_)
            refuse(n, "the input is fixed at " + std::to_string(shape[1]) + "x" +
                          std::to_string(shape[2]));
        // DT_INT32 marks a byte image; any other or missing dtype leaves the input float32.
        const std::string dtype = n.attribute("dtype") ? n.attr["dtype"].value("type", "") : "";
        out_.byteInput = dtype == "DT_INT32";
        input_ = newTensor(n.name, shape, out_.byteInput ? kTfInt32 : kTfFloat32);
    }

    /// Cast and per-channel constant arithmetic right after the placeholder: taken into the
    /// input affine, the graph's input moving past them.
    bool foldInputArithmetic(const Node& n) {
        // Folds only while the node reads the current input tensor as one of its first two inputs
        // and that tensor has a single reader; the tensor is renamed after each folded node, so
        // cast → centred → scaled folds one step at a time.
        static const std::set<std::string> kinds = {"Cast", "Sub",   "Mul",
                                                    "Add",  "AddV2", "RealDiv"};
        if (input_ < 0 || !kinds.count(n.op) || n.inputs.empty()) return false;
        const int first = tensor(n.inputs[0]);
        const bool inputFirst = first == input_;
        if (!inputFirst && (n.inputs.size() < 2 || tensor(n.inputs[1]) != input_)) return false;
        // consumers_ is looked up by the current input tensor's name, that of the last folded
        // node; a second reader would still need the unfolded values.
        if (consumers_[out_.graph.tensors[size_t(input_)].name] > 1) return false;
        InputAffine& a = out_.affine;
        if (n.op == "Cast") {
            // A Cast without DstT also folds.
            if (n.attribute("DstT") && n.attr["DstT"].value("type", "") != "DT_FLOAT") return false;
            out_.graph.tensors[size_t(input_)].type = kTfFloat32;
        } else {
            if (n.inputs.size() != 2) return false;
            // The other operand must be a float16 constant with one value or one per channel.
            const std::vector<double> c = floats(n.inputs[inputFirst ? 1 : 0]);
            const int channels = out_.graph.tensors[size_t(input_)].shape[3];
            if (c.size() != 1 && int(c.size()) != channels) return false;
            // Only the first three channels enter the affine.
            for (int ch = 0; ch < 3 && ch < channels; ++ch) {
                const double k = c[c.size() == 1 ? 0 : size_t(ch)];
                // Each op rewrites y = scale·x + offset: Mul by k scales both terms, x − k lowers
                // the offset, k − x negates the scale and gives offset k − offset, and constant ÷
                // input declines at channel 0 before anything changes.
                if (n.op == "Mul")
                    a.scale[ch] *= k, a.offset[ch] *= k;
                else if (n.op == "RealDiv" && inputFirst)
                    a.scale[ch] /= k, a.offset[ch] /= k;
                else if (n.op == "Sub" && inputFirst)
                    a.offset[ch] -= k;
                else if (n.op == "Sub")
                    a.scale[ch] = -a.scale[ch], a.offset[ch] = k - a.offset[ch];
                else if (n.op == "Add" || n.op == "AddV2")
                    a.offset[ch] += k;
                else
                    return false; // constant ÷ input
            }
        }
        // The node's name now names the input tensor, and the tensor takes that name so the next
        // node's consumer check counts readers of this node.
        tensors_[n.name] = input_;
        out_.graph.tensors[size_t(input_)].name = n.name;
        return true;
    }

    /// Integer shape arithmetic (a resize's size from its input's shape) evaluated here.
    bool foldShapeArithmetic(const Node& n) {
        // Shape of a tensor with known shape becomes an int32 constant, e.g. 1×2×2×2 gives {1, 2,
        // 2, 2}.
        if (n.op == "Shape") {
            const std::vector<int> s =
                record(n.inputs.at(0)).shape; // a copy: setInts adds a tensor
            if (s.empty()) return false;
            setInts(n, s);
            return true;
        }
        std::vector<std::vector<int>> in;
        for (const std::string& i : n.inputs) {
            in.push_back(ints(i));
            // Any non-constant input stops the fold and the node is translated as usual.
            if (in.back().empty()) return false;
        }
        // Element-wise product with a length-1 side broadcast: {2, 2} × {2} gives {4, 4}.
        if (n.op == "Mul" && in.size() == 2) {
            if (in[0].size() != 1 && in[1].size() != 1 && in[0].size() != in[1].size())
                return false;
            std::vector<int> out(std::max(in[0].size(), in[1].size()));
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = in[0][in[0].size() == 1 ? 0 : i] * in[1][in[1].size() == 1 ? 0 : i];
            setInts(n, out);
            return true;
        }
        // Only a 1-D slice with one begin, one end and stride 1, without shrink; bit 0 of
        // begin_mask or end_mask takes the start or end, negative indices count from the end and
        // both are clamped, so {1,2,2,2}[1:3] and [1:−1] both give {2,2}.
        if (n.op == "StridedSlice" && in.size() == 4 && in[1].size() == 1 && in[2].size() == 1 &&
            in[3] == std::vector<int>{1} && !n.integer("shrink_axis_mask")) {
            const int size = int(in[0].size());
            const int begin = n.integer("begin_mask") & 1 ? 0 : in[1][0];
            const int end = n.integer("end_mask") & 1 ? size : in[2][0];
            const int b = std::clamp(begin < 0 ? begin + size : begin, 0, size);
            const int e = std::clamp(end < 0 ? end + size : end, b, size);
            setInts(n, std::vector<int>(in[0].begin() + b, in[0].begin() + e));
            return true;
        }
        return false;
    }

    // Inputs resolve through tensor(), the output tensor takes the node's name and the given
    // shape, and operatorOf_ remembers the operator so later ":k" names attach to it.
    int emit(const Node& n, int code, const TfOptions& options, std::vector<int> shape) {
        TfOperator op;
        op.code = code;
        if (code == kTfjsOnly) op.customCode = n.op;
        for (const std::string& in : n.inputs)
            op.inputs.push_back(tensor(in));
        op.options = options;
        op.outputs = {newTensor(n.name, std::move(shape))};
        out_.graph.operators.push_back(std::move(op));
        operatorOf_[n.name] = out_.graph.operators.size() - 1;
        return int(out_.graph.operators.size()) - 1;
    }

    std::vector<int> shapeOf(const std::string& input) { return record(input).shape; }

    // Takes the shape of the larger operand by element count, so 1×2×2×3 times a scalar keeps
    // 1×2×2×3.
    void elementwise(const Node& n, int code) {
        std::vector<int> shape = shapeOf(n.inputs.at(0));
        if (n.inputs.size() > 1 && elementCount(shapeOf(n.inputs[1])) > elementCount(shape))
            shape = shapeOf(n.inputs[1]);
        emit(n, code, {}, shape);
    }

    void resize(const Node& n) {
        const std::vector<int> in = shapeOf(n.inputs.at(0)), size = ints(n.inputs.at(1));
        // Without a 4-D input and a 2-value constant size, the resize becomes a custom op.
        if (in.size() != 4 || size.size() != 2) return (void)emit(n, kTfjsOnly, {}, {});
        TfOptions o;
        o.type = 15;
        o.alignCorners = n.flag("align_corners");
        o.halfPixelCenters = n.flag("half_pixel_centers");
        // The output is 1×size[0]×size[1]×C, taken from the folded size.
        emit(n, kTfResizeBilinear, o, {1, size[0], size[1], in[3]});
    }

    /// Conv2D weights H×W×I×O (TF) as O×H×W×I (TFLite); depthwise H×W×C×M as 1×H×W×C·M.
    int weightsFor(const Node& n, bool depthwise) {
        // Accepts only a non-empty 4-D float16 constant.
        const TfTensor& w = record(n.inputs.at(1));
        if (w.type != kTfFloat16 || w.shape.size() != 4 || w.data.empty())
            refuse(n, "the weights are not a 4-dimensional float constant");
        const int kh = w.shape[0], kw = w.shape[1], ci = w.shape[2], co = w.shape[3];
        const std::string name = n.name + "/weights";
        if (depthwise) {
            // H×W×C×M in row-major order already is 1×H×W×(C·M) with channel c·M + m, so the bytes
            // are copied unchanged.
            const int t = newTensor(name, {1, kh, kw, ci * co}, kTfFloat16);
            // Fetched again because newTensor may have moved the tensor list that w points into.
            out_.graph.tensors[size_t(t)].data = record(n.inputs[1]).data;
            return t;
        }
        std::vector<uint8_t> data(w.data.size());
        for (int y = 0; y < kh; ++y)
            for (int x = 0; x < kw; ++x)
                for (int i = 0; i < ci; ++i)
                    for (int o = 0; o < co; ++o) {
                        // Two bytes per value. For w1 (1×1×3×2), element i = 2, o = 1 stays at
                        // index 5 (o·3 + i), while i = 1, o = 0 moves from index 2 to index 1.
                        const size_t from = 2 * (((size_t(y) * kw + x) * ci + i) * co + o);
                        const size_t to = 2 * (((size_t(o) * kh + y) * kw + x) * ci + i);
                        data[to] = w.data[from];
                        data[to + 1] = w.data[from + 1];
                    }
        const int t = newTensor(name, {co, kh, kw, ci}, kTfFloat16);
        out_.graph.tensors[size_t(t)].data = std::move(data);
        return t;
    }

    // A leading BiasAdd in fused_ops makes the third input the bias; at most one activation may
    // follow it, Relu or Relu6.
    void convolution(const Node& n, bool depthwise) {
        std::vector<std::string> fused = n.texts("fused_ops");
        const bool hasBias = !fused.empty() && fused[0] == "BiasAdd";
        if (hasBias) fused.erase(fused.begin());
        const std::string padding = n.text("padding");
        const std::vector<int> strides = n.ints("strides"), dilations = n.ints("dilations");
        const std::string activation = fused.empty() ? "" : fused[0];
        // The input count is tested before n.inputs[0] is read, and && stops at the first failed
        // test.
        const bool supported =
            fused.size() <= 1 &&
            (activation.empty() || activation == "Relu" || activation == "Relu6") &&
            (padding == "SAME" || padding == "VALID") && n.text("data_format", "NHWC") == "NHWC" &&
            strides.size() == 4 && n.inputs.size() == (hasBias ? 3u : 2u) &&
            shapeOf(n.inputs[0]).size() == 4; // unknown after a node we do not run
        // Unsupported forms become a custom op named after the op, its padding and every fused op,
        // such as _FusedConv2D(SAME,BiasAdd,LeakyRelu).
        if (!supported) {
            std::string what = padding;
            for (const std::string& f : n.texts("fused_ops"))
                what += "," + f;
            Node named = n;
            named.op = n.op + "(" + what + ")";
            return (void)emit(named, kTfjsOnly, {}, {});
        }
        const int weights = weightsFor(n, depthwise);
        // Still TF's H×W×I×O or H×W×C×M shape, read again after weightsFor has added tensors.
        const std::vector<int> source = shapeOf(n.inputs[1]); // H×W×I×O or H×W×C×M
        const int outC = depthwise ? source[2] * source[3] : source[3];
        TfOptions o;
        o.type = depthwise ? 2 : 1;
        // SAME maps to 0 and VALID to 1.
        o.padding = padding == "SAME" ? 0 : 1;
        o.strideH = strides[1];
        o.strideW = strides[2];
        o.dilationH = dilations.size() == 4 ? dilations[1] : 1;
        o.dilationW = dilations.size() == 4 ? dilations[2] : 1;
        // Relu maps to 1, Relu6 to 3 and no activation to 0.
        o.activation = activation == "Relu" ? 1 : activation == "Relu6" ? 3 : 0;
        o.depthMultiplier = depthwise ? source[3] : 0;
        int bias;
        if (hasBias) {
            bias = tensor(n.inputs[2]);
        } else {
            // Without BiasAdd, a float16 zero bias of outC values is made: two for the test's
            // depthwise layer.
            bias = newTensor(n.name + "/zero_bias", {outC}, kTfFloat16);
            out_.graph.tensors[size_t(bias)].data.assign(size_t(2 * outC), 0);
        }
        const std::vector<int> in = shapeOf(n.inputs[0]);
        const bool same = o.padding == 0;
        // The same flag selects SAME or VALID sizing in convOutputSize.
        const std::vector<int> out = {1, fx::nn::convOutputSize(in[1], source[0], o.strideH, same),
                                      fx::nn::convOutputSize(in[2], source[1], o.strideW, same),
                                      outC};
        // Emitting with only the data input keeps emit from resolving the raw weights; the inputs
        // are then set to the data, the rearranged weights and the bias.
        Node plain = n;
        plain.inputs = {n.inputs[0]};
        const int op = emit(plain, depthwise ? kTfDepthwiseConv2d : kTfConv2d, o, out);
        out_.graph.operators[size_t(op)].inputs = {tensor(n.inputs[0]), weights, bias};
    }

    std::map<std::string, Constant> weights_;
    int height_, width_;
    std::vector<Node> nodes_;
    std::map<std::string, size_t> index_;
    // Looked up by the current input tensor's name in foldInputArithmetic.
    std::map<std::string, int> consumers_; ///< node name → how many inputs read it
    // Keys have ":0" stripped; Identity and the folds point several names at one tensor.
    std::map<std::string, int> tensors_;   ///< input name → record tensor index
    // Node name → index of the operator it emitted.
    std::map<std::string, size_t> operatorOf_;
    // −1 until the placeholder is read; before that the input fold does nothing.
    int input_ = -1;
    TfjsModel out_;
};

// Reads the whole file as bytes.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

} // namespace

// JSON errors and std::logic_error, such as stoi's or an at() out of range, are rethrown as
// TfjsError prefixed "malformed model.json".
TfjsModel readTfjsModel(const std::string& modelJson, const ShardReader& shards, int height,
                        int width) {
    try {
        const Json doc = Json::parse(modelJson);
        if (!doc.contains("modelTopology") || !doc.contains("weightsManifest"))
            throw TfjsError("not a graph model (no modelTopology or weightsManifest)");
        GraphReader reader(doc["modelTopology"], readWeights(doc["weightsManifest"], shards),
                           height, width);
        // Without a signature an empty object is passed, so no outputs are listed.
        return reader.read(doc.value("signature", Json::object()));
    } catch (const Json::exception& e) {
        throw TfjsError(std::string("malformed model.json: ") + e.what());
    } catch (const std::logic_error& e) { // a number written as text, a node without inputs
        throw TfjsError(std::string("malformed model.json: ") + e.what());
    }
}

// Shard paths are read relative to model.json's folder, cut at the last '/'; a bare file name
// reads shards from the working directory.
TfjsModel readTfjsModelFile(const std::string& path, int height, int width) {
    const std::vector<uint8_t> json = readBytes(path);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return readTfjsModel(
        std::string(json.begin(), json.end()),
        [&](const std::string& shard) { return readBytes(dir + shard); }, height, width);
}

} // namespace netconv
