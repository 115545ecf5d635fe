/*
 * Translates a TFLite graph into the fx::nn operator list with float16 weights. run picks the
 * tensor to convert, marks only the operators it and any kept tensors depend on, and maps those in
 * model order. Because of that order, an operator's activation inputs must already be mapped or
 * the operator is refused. ids_ ties TFLite tensor indices to our ids. DEQUANTIZE and DENSIFY emit
 * no operator but are remembered so that later constant reads see through them. A fused RELU or
 * RELU6 becomes a separate operator after its producer, and any unsupported form throws
 * ConvertError naming the operator.
 */
#include "graph_mapping.h"

#include "densify.h"

#include "tests/nn/PoseNetOps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace netconv {
namespace {

using fx::nn::NetOp;
using fx::nn::OpKind;
using fx::nn::Shape;

// Padding and activation codes as read into TfOptions. The custom transpose convolution stores its
// padding with the different numbering given below.
constexpr int kPaddingSame = 0;
constexpr int kPaddingValid = 1;
constexpr int kActivationNone = 0;
constexpr int kActivationRelu = 1;
constexpr int kActivationRelu6 = 3;
constexpr int kTfLitePaddingSame = 1; // TfLitePadding in the custom op's options
constexpr int kTfLitePaddingValid = 2;

// Joins dimensions with 'x', so {1, 64, 64, 3} becomes "1x64x64x3"; an empty shape reads "scalar".
std::string shapeText(const std::vector<int>& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        out += (i ? "x" : "") + std::to_string(s[i]);
    return out.empty() ? "scalar" : out;
}

class Mapper {
  public:
    Mapper(const TfModel& m, const MapOptions& options) : m_(m), options_(options) {}

    MappedNet run() {
        if (m_.inputs.size() != 1) throw ConvertError("the graph must have one input");
        const int wanted = outputTensor();
        // Kept tensors are extra roots, so their producers are mapped even when the output does
        // not depend on them.
        std::vector<int> roots = {wanted};
        for (const std::string& name : options_.keep)
            roots.push_back(tensorNamed(name));
        const std::vector<bool> needed = operatorsFeeding(roots);
        const TfTensor& in = m_.tensors[size_t(m_.inputs[0])];
        if (in.type != kTfFloat32) throw ConvertError("the input must be float32");
        net_.input = activationShape(m_.inputs[0], "the input");
        if (net_.input.c != 3) throw ConvertError("the input must have 3 channels (RGB)");
        // The graph input gets the runtime's input id, so the first operators' activation()
        // lookups find it.
        ids_[m_.inputs[0]] = fx::nn::kInputTensor;
        for (size_t i = 0; i < m_.operators.size(); ++i)
            if (needed[i]) mapOperator(int(i));
        const auto out = ids_.find(wanted);
        if (out == ids_.end())
            throw ConvertError("the graph output is not computed by an operator");
        net_.output = out->second;
        // If logistic is requested, a Logistic operator is appended and becomes the output; this
        // happens only after the output was confirmed to be computed.
        if (options_.logistic) appendAfter(OpKind::Logistic, net_.output);
        for (const std::string& name : options_.keep)
            net_.kept[name] = ids_.at(tensorNamed(name));
        // The one-channel rule applies only to the default output; a named output may have any
        // channel count.
        if (options_.output.empty() && fx::nn::tensorShape(model(), net_.output).c != 1)
            throw ConvertError("the graph output must have one channel");
        // Moving net_ out leaves this Mapper spent, so it serves a single run, as in mapGraph.
        return std::move(net_);
    }

  private:
    /// The tensor to convert: the named one, or the graph's only output.
    int outputTensor() const {
        if (options_.output.empty()) {
            if (m_.outputs.size() != 1)
                throw ConvertError("the graph has " + std::to_string(m_.outputs.size()) +
                                   " outputs: name the one to convert");
            return m_.outputs[0];
        }
        return tensorNamed(options_.output);
    }

    int tensorNamed(const std::string& name) const {
        for (size_t t = 0; t < m_.tensors.size(); ++t)
            if (m_.tensors[t].name == name) return int(t);
        throw ConvertError("no tensor named " + name);
    }

    /// Marks the operators the `roots` depend on, walking back from their producers.
    std::vector<bool> operatorsFeeding(std::vector<int> open) const {
        // producer maps each tensor to the operator that writes it; if several operators write the
        // same tensor, the last one is kept.
        std::map<int, size_t> producer;
        for (size_t i = 0; i < m_.operators.size(); ++i)
            for (int out : m_.operators[i].outputs)
                producer[out] = i;
        std::vector<bool> needed(m_.operators.size(), false);
        // Depth-first walk back from the roots. A tensor with no producer (graph input or
        // constant) ends a path, and a marked operator is not revisited. Negative input indices,
        // which TFLite uses for omitted optional inputs, are skipped.
        while (!open.empty()) {
            const auto it = producer.find(open.back());
            open.pop_back();
            if (it == producer.end() || needed[it->second]) continue;
            needed[it->second] = true;
            for (int in : m_.operators[it->second].inputs)
                if (in >= 0) open.push_back(in);
        }
        return needed;
    }

    /// A one-input operator of `kind` on tensor id `input`, which then stands for its result.
    void appendAfter(OpKind kind, int& input) {
        // The added operator keeps its input's shape. `input` is overwritten with the new result's
        // id, so the caller continues from that tensor.
        MappedOp r;
        r.op.kind = kind;
        r.op.inputs[0] = input;
        r.op.in = r.op.out = shapeOf(input);
        net_.ops.push_back(std::move(r));
        input = fx::nn::tensorOf(int(net_.ops.size()) - 1);
    }

    // [[noreturn]] lets value-returning mappers such as mapKnown end in a refusal without a return
    // statement.
    [[noreturn]] void refuse(const std::string& why) const {
        throw ConvertError("operator " + std::to_string(current_) + " (" + name_ + "): " + why);
    }

    Shape activationShape(int tensor, const std::string& what) const {
        const std::vector<int>& s = m_.tensors[size_t(tensor)].shape;
        // Only a single-image NHWC tensor with every dimension at least 1 is accepted, and the
        // batch is dropped: 1x256x256x3 becomes h 256, w 256, c 3.
        if (s.size() != 4 || s[0] != 1 || s[1] < 1 || s[2] < 1 || s[3] < 1)
            throw ConvertError(what + " must be 1xHxWxC, is " + shapeText(s));
        return {s[1], s[2], s[3]};
    }

    /// Our tensor id of an operator input computed earlier (not a constant).
    int activation(size_t slot) const {
        if (slot >= op().inputs.size()) refuse("missing input " + std::to_string(slot));
        const auto it = ids_.find(op().inputs[slot]);
        // Inputs not in the map include constants, DEQUANTIZE or DENSIFY outputs, and tensors
        // written by a later operator.
        if (it == ids_.end()) refuse("input " + std::to_string(slot) + " is not a computed tensor");
        return it->second;
    }

    /// Float16 constant input (directly or through DEQUANTIZE) with the given shape.
    std::vector<uint16_t> halfConstant(size_t slot, const std::vector<int>& shape) const {
        if (slot >= op().inputs.size() || op().inputs[slot] < 0)
            refuse("missing constant input " + std::to_string(slot));
        int tensor = op().inputs[slot];
        // A DEQUANTIZE output is replaced by its float16 source. constantBytes then substitutes
        // densified bytes when that source is a DENSIFY output.
        const auto dq = dequantized_.find(tensor);
        if (dq != dequantized_.end()) tensor = dq->second;
        const TfTensor& t = m_.tensors[size_t(tensor)];
        const std::vector<uint8_t>& data = constantBytes(tensor);
        if (t.type != kTfFloat16 || data.empty())
            refuse("input " + std::to_string(slot) + " is not a float16 constant");
        if (t.shape != shape)
            refuse("constant " + std::to_string(slot) + " is " + shapeText(t.shape) +
                   ", expected " + shapeText(shape));
        // Bytes are paired little-endian into half-float bit patterns. The count must be even and
        // equal to two per element of the expected shape: 3x3 weights on 8 channels need 1x3x3x8 =
        // 72 values, or 144 bytes.
        std::vector<uint16_t> v(data.size() / 2);
        if (data.size() != v.size() * 2) refuse("odd-sized float16 constant");
        size_t want = 1;
        for (int d : shape)
            want *= size_t(d);
        if (v.size() != want) refuse("constant " + std::to_string(slot) + " has the wrong size");
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
        return v;
    }

    std::vector<int> intConstant(size_t slot) const {
        if (slot >= op().inputs.size() || op().inputs[slot] < 0) refuse("missing constant input");
        const TfTensor& t = m_.tensors[size_t(op().inputs[slot])];
        // The data must be a whole number of 4-byte values. Unlike halfConstant, this reads the
        // tensor's own buffer and follows neither DEQUANTIZE nor DENSIFY.
        if (t.type != kTfInt32 || t.data.empty() || t.data.size() % 4)
            refuse("input " + std::to_string(slot) + " is not an int32 constant");
        std::vector<int> v(t.data.size() / 4);
        std::memcpy(v.data(), t.data.data(), t.data.size()); // little-endian host
        return v;
    }

    void expectInputs(size_t n) const {
        if (op().inputs.size() != n) refuse("expected " + std::to_string(n) + " inputs");
        if (op().outputs.size() != 1) refuse("expected one output");
    }

    void noActivation() const {
        if (op().options.activation != kActivationNone)
            refuse("fused activation " + std::to_string(op().options.activation) +
                   " (only NONE is supported)");
    }

    /// A fused activation the converter splits into its own operator.
    void acceptedActivation() const {
        const int a = op().options.activation;
        if (a != kActivationNone && a != kActivationRelu && a != kActivationRelu6)
            refuse("fused activation " + std::to_string(a) + " (NONE, RELU or RELU6 only)");
    }

    int squareStride() const {
        const TfOptions& o = op().options;
        if (o.strideW != o.strideH || o.strideW < 1 || o.strideW > 2)
            refuse("stride " + std::to_string(o.strideH) + "x" + std::to_string(o.strideW) +
                   " (only 1 or 2, equal in both axes)");
        return o.strideW;
    }

    bool samePadding() const {
        const int p = op().options.padding;
        if (p != kPaddingSame && p != kPaddingValid) refuse("unknown padding " + std::to_string(p));
        return p == kPaddingSame;
    }

    void noDilation() const {
        if (op().options.dilationW != 1 || op().options.dilationH != 1) refuse("dilation is not 1");
    }

    void expectOptions(int tag) const {
        if (op().options.type != tag) refuse("options table missing or of the wrong type");
    }

    MappedOp convolution(bool depthwise) {
        expectInputs(3);
        expectOptions(depthwise ? 2 : 1);
        acceptedActivation();
        noDilation();
        // With multiplier 1, a depthwise convolution has as many output channels as input
        // channels, which outC below relies on.
        if (depthwise && op().options.depthMultiplier != 1)
            refuse("depth multiplier " + std::to_string(op().options.depthMultiplier));
        MappedOp r;
        r.op.kind = depthwise ? OpKind::DepthwiseConv2d : OpKind::Conv2d;
        r.op.inputs[0] = activation(0);
        r.op.in = shapeOf(r.op.inputs[0]);
        r.op.stride = squareStride();
        r.op.samePadding = samePadding();
        // Weights are [out channels, k, k, in channels] for a convolution and [1, k, k, channels]
        // for depthwise, and the kernel must be square. halfConstant then checks the full shape: a
        // 3x3 convolution from 16 to 32 channels needs {32, 3, 3, 16} and a 32-value bias.
        const std::vector<int>& ws = m_.tensors[size_t(weightTensor(1))].shape;
        if (ws.size() != 4 || ws[1] != ws[2])
            refuse("weights " + shapeText(ws) + " are not square");
        r.op.kernel = ws[1];
        const int outC = depthwise ? r.op.in.c : ws[0];
        const std::vector<int> want = depthwise ? std::vector<int>{1, ws[1], ws[1], r.op.in.c}
                                                : std::vector<int>{outC, ws[1], ws[1], r.op.in.c};
        r.weights = halfConstant(1, want);
        r.bias = halfConstant(2, {outC});
        return r;
    }

    int weightTensor(size_t slot) const {
        // Precondition: slot is within the operator's inputs; convolution has checked this through
        // expectInputs(3).
        int tensor = op().inputs[slot];
        if (tensor < 0) refuse("missing constant input " + std::to_string(slot));
        const auto dq = dequantized_.find(tensor);
        return dq != dequantized_.end() ? dq->second : tensor;
    }

    MappedOp elementwise(OpKind kind) {
        // Add and Mul take two computed tensors and may carry a fused activation. Relu, HardSwish
        // and Logistic take one input, and their options are not examined.
        expectInputs(kind == OpKind::Add || kind == OpKind::Mul ? 2 : 1);
        MappedOp r;
        r.op.kind = kind;
        r.op.inputs[0] = activation(0);
        if (kind == OpKind::Add || kind == OpKind::Mul) {
            acceptedActivation();
            r.op.inputs[1] = activation(1);
            // Mul broadcasts only its second input: put the full-size tensor first.
            if (kind == OpKind::Mul && shapeOf(r.op.inputs[0]).h == 1 &&
                shapeOf(r.op.inputs[1]).h > 1)
                std::swap(r.op.inputs[0], r.op.inputs[1]);
        }
        // For example, a 1x1xC gate times an HxWxC map is reordered so that the map comes first,
        // and the in shape, taken from the first input, is the full HxWxC.
        r.op.in = shapeOf(r.op.inputs[0]);
        return r;
    }

    MappedOp globalMean() {
        MappedOp r;
        r.op.kind = OpKind::GlobalMean;
        r.op.inputs[0] = activation(0);
        r.op.in = shapeOf(r.op.inputs[0]);
        // MEAN and a whole-map AVERAGE_POOL_2D both reduce an HxWxC map to 1x1xC, so they share
        // one operator kind.
        const TfOptions& o = op().options;
        if (op().code == kTfMean) {
            expectInputs(2);
            expectOptions(27);
            std::vector<int> axes = intConstant(1);
            // Sorting accepts the axes in either order, [1, 2] or [2, 1].
            std::sort(axes.begin(), axes.end());
            if (axes != std::vector<int>{1, 2}) refuse("MEAN must reduce axes 1 and 2");
            if (!o.keepDims) refuse("MEAN must keep dimensions");
        } else {
            expectInputs(1);
            expectOptions(5);
            noActivation();
            // The filter must match the map exactly, so a 7x7 map needs a 7x7 filter. mapOperator
            // then requires the declared output to be 1x1xC.
            if (o.filterH != r.op.in.h || o.filterW != r.op.in.w)
                refuse("AVERAGE_POOL_2D must cover the whole map (filter " +
                       std::to_string(o.filterH) + "x" + std::to_string(o.filterW) + ")");
            if (o.padding != kPaddingValid && o.padding != kPaddingSame) refuse("unknown padding");
        }
        return r;
    }

    MappedOp pad() {
        expectInputs(2);
        MappedOp r;
        r.op.kind = fx::nn::kOpPad;
        r.op.inputs[0] = activation(0);
        r.op.in = shapeOf(r.op.inputs[0]);
        // [[batch before, after], [top, bottom], [left, right], [channels before, after]]
        const std::vector<int> p = intConstant(1);
        // Only the height and width pairs may be non-zero, and all four must be equal: {0,0, 1,1,
        // 1,1, 0,0} on an 8x8x16 map gives 10x10x16.
        if (p.size() != 8 || p[0] || p[1] || p[6] || p[7])
            refuse("PAD may only add rows and columns");
        if (p[2] < 0 || p[2] != p[3] || p[2] != p[4] || p[2] != p[5])
            refuse("PAD must add the same border on every side");
        r.op.out = {r.op.in.h + 2 * p[2], r.op.in.w + 2 * p[2], r.op.in.c};
        return r;
    }

    MappedOp depthToSpace() {
        expectInputs(1);
        MappedOp r;
        r.op.kind = fx::nn::kOpDepthToSpace;
        r.op.inputs[0] = activation(0);
        r.op.in = shapeOf(r.op.inputs[0]);
        r.op.out = activationShape(op().outputs[0], "output");
        // The block size comes from the height ratio, with a guard against dividing by zero, and
        // every dimension must agree with it. For example, 4x4x12 to 8x8x3 gives b = 2, with 3 · 2
        // · 2 = 12.
        const int b = r.op.in.h ? r.op.out.h / r.op.in.h : 0;
        if (b < 2 || r.op.out.h != r.op.in.h * b || r.op.out.w != r.op.in.w * b ||
            r.op.out.c * b * b != r.op.in.c)
            refuse("DEPTH_TO_SPACE shapes do not match one block size");
        return r;
    }

    MappedOp resize() {
        expectInputs(2);
        expectOptions(15);
        if (op().options.alignCorners) refuse("align_corners true");
        if (!op().options.halfPixelCenters) refuse("half_pixel_centers false");
        MappedOp r;
        r.op.kind = OpKind::ResizeBilinear;
        r.op.inputs[0] = activation(0);
        r.op.in = shapeOf(r.op.inputs[0]);
        const std::vector<int> size = intConstant(1);
        if (size.size() != 2 || size[0] < 1 || size[1] < 1) refuse("bad size input");
        // The size input is [new height, new width]; the channel count is kept.
        r.op.out = {size[0], size[1], r.op.in.c};
        return r;
    }

    MappedOp transposeConv() {
        if (op().customCode != "Convolution2DTransposeBias") refuse("unsupported custom operator");
        expectInputs(3);
        // Options: TfLitePadding, stride width, stride height as three int32.
        const std::vector<uint8_t>& c = op().customOptions;
        if (c.size() != 12) refuse("custom options are not 12 bytes");
        int v[3];
        // The three values are copied as host-order int32, the same little-endian assumption
        // intConstant makes.
        std::memcpy(v, c.data(), 12);
        if (v[0] != kTfLitePaddingSame && v[0] != kTfLitePaddingValid) refuse("unknown padding");
        if (v[1] != 2 || v[2] != 2) refuse("stride must be 2x2");
        MappedOp r;
        r.op.kind = OpKind::TransposeConv2x2;
        r.op.inputs[0] = activation(0);
        r.op.in = shapeOf(r.op.inputs[0]);
        r.op.kernel = 2;
        r.op.stride = 2;
        // Weights [1, 2, 2, C] and a single bias value give one output channel, which matches
        // expectedOut's 2h x 2w x 1.
        r.weights = halfConstant(1, {1, 2, 2, r.op.in.c});
        r.bias = halfConstant(2, {1});
        return r;
    }

    MappedOp mapKnown() {
        switch (op().code) {
        case kTfConv2d:
            return convolution(false);
        case kTfDepthwiseConv2d:
            return convolution(true);
        case kTfAdd:
            return elementwise(OpKind::Add);
        case kTfMul:
            return elementwise(OpKind::Mul);
        case kTfRelu:
            return elementwise(OpKind::Relu);
        case kTfHardSwish:
            return elementwise(OpKind::HardSwish);
        case kTfLogistic:
            return elementwise(OpKind::Logistic);
        case kTfMean:
        case kTfAveragePool2d:
            return globalMean();
        case kTfResizeBilinear:
            return resize();
        case kTfCustom:
            return transposeConv();
        case kTfPad:
            return pad();
        case kTfDepthToSpace:
            return depthToSpace();
        default:
            refuse("operator not supported");
        }
    }

    void mapOperator(int index) {
        // current_ and name_ are set first, so any refusal, including one raised while noting
        // DEQUANTIZE or DENSIFY, names this operator.
        current_ = index;
        name_ = tfOpName(op().code, op().customCode);
        // These two only record how to read constants later; they add no operator and no ids_
        // entry.
        if (op().code == kTfDequantize) return noteDequantize();
        if (op().code == kTfDensify) return noteDensify();
        MappedOp r = mapKnown();
        const Shape out = activationShape(op().outputs[0], "output");
        if (r.op.kind == OpKind::Conv2d || r.op.kind == OpKind::DepthwiseConv2d ||
            r.op.kind == OpKind::TransposeConv2x2)
            r.op.out.c = out.c;
        // Resize, pad and depth-to-space set their own output while mapping, and the other kinds
        // get theirs from expectedOut. Every result must then equal the declared output tensor
        // exactly.
        if (r.op.kind != OpKind::ResizeBilinear && r.op.kind != fx::nn::kOpPad &&
            r.op.kind != fx::nn::kOpDepthToSpace)
            r.op.out = expectedOut(r.op, out);
        if (r.op.out != out) refuse("output " + text(out) + " differs from ours " + text(r.op.out));
        // The kind is read before r is moved into the list.
        const int activation = fusedActivationOf(r.op.kind);
        net_.ops.push_back(std::move(r));
        int id = fx::nn::tensorOf(int(net_.ops.size()) - 1);
        // A fused RELU or RELU6 becomes its own operator after this one. The TFLite output tensor
        // is bound to the last operator added, so consumers read the activated values.
        if (activation == kActivationRelu) appendAfter(OpKind::Relu, id);
        if (activation == kActivationRelu6) appendAfter(fx::nn::kOpRelu6, id);
        ids_[op().outputs[0]] = id;
    }

    /// The fused activation of the current operator (for kinds whose options carry one).
    int fusedActivationOf(OpKind kind) const {
        // Only these four kinds honour the activation field in their options; for all other kinds
        // it is treated as NONE.
        const bool carries = kind == OpKind::Conv2d || kind == OpKind::DepthwiseConv2d ||
                             kind == OpKind::Add || kind == OpKind::Mul;
        return carries ? op().options.activation : kActivationNone;
    }

    Shape expectedOut(const NetOp& o, const Shape& declared) const {
        using fx::nn::convOutputSize;
        switch (o.kind) {
        case OpKind::Conv2d:
        case OpKind::DepthwiseConv2d:
            // convOutputSize gives each spatial size from kernel, stride and padding. A
            // convolution takes its channel count from the declared output; a depthwise one keeps
            // its input channels.
            return {convOutputSize(o.in.h, o.kernel, o.stride, o.samePadding),
                    convOutputSize(o.in.w, o.kernel, o.stride, o.samePadding),
                    o.kind == OpKind::Conv2d ? declared.c : o.in.c};
        case OpKind::GlobalMean:
            return {1, 1, o.in.c};
        case OpKind::TransposeConv2x2:
            // For example, 16x16xC becomes 32x32x1.
            return {o.in.h * 2, o.in.w * 2, 1};
        default:
            // Element-wise kinds keep the first input's shape.
            return o.in;
        }
    }

    void noteDequantize() {
        expectInputs(1);
        const TfTensor& src = m_.tensors[size_t(op().inputs[0])];
        // The source must be a float16 constant, either with its own buffer or the output of an
        // earlier DENSIFY.
        if (src.type != kTfFloat16 || constantBytes(op().inputs[0]).empty())
            refuse("input is not a float16 constant");
        dequantized_[op().outputs[0]] = op().inputs[0];
    }

    /// A sparse float16 constant expanded once, at conversion: the runtime sees dense weights.
    void noteDensify() {
        expectInputs(1);
        const TfTensor& src = m_.tensors[size_t(op().inputs[0])];
        // A sparse source is recognised by its sparsity dimensions. Its expanded bytes, two per
        // float16, are stored under the DENSIFY output tensor.
        if (src.type != kTfFloat16 || src.data.empty() || src.sparsity.dims.empty())
            refuse("input is not a sparse float16 constant");
        try {
            densified_[op().outputs[0]] = densify(src, 2);
        } catch (const std::runtime_error& e) {
            refuse(e.what());
        }
    }

    /// A constant's bytes: its buffer, or what DENSIFY made of a sparse one.
    const std::vector<uint8_t>& constantBytes(int tensor) const {
        const auto d = densified_.find(tensor);
        // Densified bytes take precedence over the tensor's own buffer.
        return d != densified_.end() ? d->second : m_.tensors[size_t(tensor)].data;
    }

    static std::string text(const Shape& s) {
        return std::to_string(s.h) + "x" + std::to_string(s.w) + "x" + std::to_string(s.c);
    }

    Shape shapeOf(int id) const { return fx::nn::tensorShape(model(), id); }

    /// The ops so far as a NetModel (shapes only), for tensor shape look-ups.
    const fx::nn::NetModel& model() const {
        // Rebuilds the shape-only model from net_ on each call, so lookups see every operator
        // appended so far, including activation operators; this is why shapes_ is mutable.
        shapes_.input = net_.input;
        shapes_.ops.resize(net_.ops.size());
        for (size_t i = 0; i < net_.ops.size(); ++i)
            shapes_.ops[i].out = net_.ops[i].op.out;
        return shapes_;
    }

    const TfOperator& op() const { return m_.operators[size_t(current_)]; }

    const TfModel& m_;
    const MapOptions& options_;
    MappedNet net_;
    std::map<int, int> ids_;         ///< TFLite tensor index → our tensor id
    std::map<int, int> dequantized_; ///< DEQUANTIZE output → its float16 source tensor
    std::map<int, std::vector<uint8_t>> densified_; ///< DENSIFY output → dense float16 bytes
    // Index of the operator being mapped; op() and refuse read it.
    int current_ = 0;
    std::string name_;
    mutable fx::nn::NetModel shapes_;
};

} // namespace

MappedNet mapGraph(const TfModel& model, const MapOptions& options) {
    return Mapper(model, options).run();
}

} // namespace netconv
