/*
 * Turns a planned network into the flat list of draws, packing each draw's weights into one float
 * array and its biases into an array of vec4s. lowerPlan walks the passes in order; lowerPass
 * fills the fields a pass's draws share, then picks a lowering by pass kind, and map passes are
 * cut into draws of a fixed number of output groups. Each weight packing is preceded by
 * WeightPacker::start, so every draw's weights begin at an aligned byte offset. netCodeDefines
 * gives the shaders the activation and flag codes as #defines, kept in step with the enums by the
 * static_asserts.
 */
#include "fx/nn/GlNetDraws.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "fx/nn/GlNetWeights.h"

namespace fx::nn {

namespace {

struct NamedCode {
    const char* name;
    int value;
};

constexpr NamedCode kActivationCodes[] = {
    {"ACT_NONE", int(Activation::None)},
    {"ACT_RELU", int(Activation::Relu)},
    {"ACT_HARD_SWISH", int(Activation::HardSwish)},
    {"ACT_LOGISTIC", int(Activation::Logistic)},
    {"ACT_RELU6", int(Activation::Relu6)},
};
// Each entry's value must equal its index; with the size check below, an activation added to the
// enum without a row here stops the build.
constexpr bool codesAreInOrder() {
    for (size_t i = 0; i < std::size(kActivationCodes); ++i)
        if (kActivationCodes[i].value != int(i)) return false;
    return true;
}
static_assert(codesAreInOrder() && std::size(kActivationCodes) == size_t(Activation::Relu6) + 1,
              "one define per activation, in code order");

constexpr NamedCode kFlagCodes[] = {
    {"FLAG_INPUT_GATE", kFlagInputGate},     {"FLAG_OUTPUT_GATE", kFlagOutputGate},
    {"FLAG_RESIDUAL", kFlagResidual},        {"FLAG_UPSAMPLE", kFlagUpsample},
    {"FLAG_SECOND_LAYER", kFlagSecondLayer}, {"FLAG_ROW_MEAN", kFlagRowMean},
    {"FLAG_ACCUMULATE", kFlagAccumulate},
};
// Flag i must be bit i (1, 2, 4, ...), and the table must end at kFlagAccumulate, so no flag is
// skipped or listed out of order.
constexpr bool flagsAreBitsInOrder() {
    for (size_t i = 0; i < std::size(kFlagCodes); ++i)
        if (kFlagCodes[i].value != 1 << i) return false;
    return kFlagCodes[std::size(kFlagCodes) - 1].value == kFlagAccumulate;
}
static_assert(flagsAreBitsInOrder(), "one define per draw flag, in bit order");

// A 1×1 convolution with nothing folded in but a cheap activation.
bool isPlainPointwise(const NetPass& pass, const NetOp& op) {
    // Reading a gate or a residual, or using a logistic activation, keeps the pass off the
    // pointwise program.
    return op.kernel == 1 && op.stride == 1 && pass.inputGate == kNoTensor &&
           pass.outputGate == kNoTensor && pass.residual == kNoTensor &&
           pass.act != Activation::Logistic;
}

void addBiases(std::vector<float>& biases, const NetOp& op, int first, int count, int& offset) {
    // The offset counts vec4s, not floats: with 12 floats already stored, the first new group's
    // bias is at 3, and setUniform later reads from the offset times 4.
    offset = static_cast<int>(biases.size() / 4);
    for (int g = 0; g < count; ++g) {
        const std::array<float, 4> b = groupBias(op, first + g);
        biases.insert(biases.end(), b.begin(), b.end());
    }
}

int flagsOf(const NetPass& pass) {
    return (pass.inputGate != kNoTensor ? kFlagInputGate : 0) |
           (pass.outputGate != kNoTensor ? kFlagOutputGate : 0) |
           (pass.residual != kNoTensor ? kFlagResidual : 0) | (pass.upsample ? kFlagUpsample : 0) |
           (pass.partial != kNoTensor ? kFlagAccumulate : 0);
}

bool tooLarge(const NetPass& pass, const char* why, std::string& error) {
    error = "operator " + std::to_string(pass.op) + ": " + why;
    return false;
}

// The fields every draw of a pass shares: what it reads and writes, sizes and codes.
GlNetDraw baseDraw(const NetPass& pass, const NetPlan& plan, const NetModel& model) {
    const Shape out = plan.shapes[pass.output];
    // An input pass reads the picture, so its input size is the model's input shape.
    const Shape in = pass.input != kNoTensor ? plan.shapes[pass.input] : model.input;
    GlNetDraw d;
    d.kind = pass.kind;
    d.program = programOf(pass.kind);
    d.output = pass.output;
    d.reads[kUnitIn] = pass.kind == PassKind::Input ? kNoTensor : pass.input;
    // A pass that adds to a partial sum reads that tensor on the input-gate unit, and its input
    // gate, if any, is then not bound there.
    d.reads[kUnitInGate] = pass.partial != kNoTensor ? pass.partial : pass.inputGate;
    d.reads[kUnitResidual] = pass.residual;
    d.reads[kUnitOutGate] = pass.outputGate;
    d.width = out.w;
    d.height = out.h;
    d.inSize[0] = in.w;
    d.inSize[1] = in.h;
    d.outSize[0] = out.w;
    d.outSize[1] = out.h;
    // A positive inGroupCount narrows the draw to that many input groups; otherwise the draw reads
    // every group of the input's channels.
    d.inGroups = pass.inGroupCount > 0 ? pass.inGroupCount : groupsOf(in.c);
    d.firstInGroup = pass.firstInGroup;
    d.act = static_cast<int>(pass.act);
    d.flags = flagsOf(pass);
    return d;
}

bool lowerInput(GlNetDraw d, LoweredNet& out) {
    d.outGroups = 1;
    out.draws.push_back(d);
    return true;
}

bool lowerTransposeConv(GlNetDraw d, const NetPass& pass, const NetOp& op, LoweredNet& out,
                        std::string& error) {
    // The size is checked before anything is packed, so a refused pass adds no weights or biases.
    if (transposeConvBlockVec4s(op) > kBlockVec4s)
        return tooLarge(pass, "too many input channels", error);
    d.outGroups = 1;
    d.weights = out.weights.start();
    packTransposeConv(op, out.weights.data);
    addBiases(out.biases, op, 0, 1, d.bias);
    d.biasCount = 1;
    out.draws.push_back(d);
    return true;
}

bool lowerRowMean(GlNetDraw d, int outGroups, LoweredNet& out) {
    // The draw is outGroups texels wide and keeps the output's height; it packs no weights or
    // biases.
    d.width = outGroups;
    d.outGroups = 1;
    d.flags |= kFlagRowMean;
    out.draws.push_back(d);
    return true;
}

bool lowerGate(GlNetDraw d, const NetPass& pass, const NetModel& model, int outGroups,
               LoweredNet& out, std::string& error) {
    const NetOp& fc1 = model.ops[pass.op];
    const NetOp* fc2 = pass.op2 >= 0 ? &model.ops[pass.op2] : nullptr;
    d.width = outGroups;
    d.height = 1;
    // The x of the input size carries the input group count, since a gate draw reads a vector
    // rather than a map.
    d.inSize[0] = d.inGroups;
    d.hidden = groupsOf(fc1.out.c);
    d.outGroups = outGroups;
    d.act2 = static_cast<int>(pass.act2);
    // Both layers and both widths are checked before any packing, so a refused gate leaves the
    // weights and biases as they were.
    if (denseBlockVec4s(fc1) > kBlockVec4s || (fc2 && denseBlockVec4s(*fc2) > kBlockVec4s) ||
        d.hidden > kMaxGateGroups || outGroups > kMaxGateGroups)
        return tooLarge(pass, "gate layers too wide", error);
    d.weights = out.weights.start();
    packDense(fc1, out.weights.data);
    addBiases(out.biases, fc1, 0, d.hidden, d.bias);
    d.biasCount = d.hidden;
    if (fc2) {
        d.flags |= kFlagSecondLayer;
        // The second layer's weights start at their own aligned offset, which run binds to uniform
        // block 1.
        d.weights2 = out.weights.start();
        packDense(*fc2, out.weights.data);
        addBiases(out.biases, *fc2, 0, outGroups, d.bias2);
        d.bias2Count = outGroups;
    }
    out.draws.push_back(d);
    return true;
}

// Which program a map pass runs, how many output groups a draw writes and how many input
// groups its weights are packed for. Plain 1×1 convolutions read the padded input 4 groups
// at a time; other wide layers take 8 groups a draw too: half the draws and input reads.
struct MapProgram {
    int program;
    int perDraw;
    int packedIn;
};

MapProgram mapProgramOf(const NetPass& pass, const NetOp* op, int inChannels, int inGroups,
                        int outGroups) {
    // Passes other than convolutions, and convolutions limited to a slice of their input, keep
    // their kind's program with unpadded input groups.
    if (pass.kind != PassKind::Conv || pass.inGroupCount > 0)
        return {programOf(pass.kind), kGroupsPerDraw, inGroups};
    const int padded = mapLayers(inChannels);
    // A plain 1×1 convolution takes the pointwise program whenever one block holds its weights for
    // the wide group count and the padded input.
    if (isPlainPointwise(pass, *op) &&
        convBlockVec4s(*op, kWideGroupsPerDraw, padded) <= kBlockVec4s)
        return {kPointwiseProgram, kWideGroupsPerDraw, padded};
    // Otherwise the wide program is used only when there are more output groups than one ordinary
    // draw writes and its weights still fit a block.
    if (outGroups > kGroupsPerDraw &&
        convBlockVec4s(*op, kWideGroupsPerDraw, inGroups) <= kBlockVec4s)
        return {kWideConvProgram, kWideGroupsPerDraw, inGroups};
    return {programOf(pass.kind), kGroupsPerDraw, inGroups};
}

// Convolutions, depthwise convolutions and element-wise passes: the output groups split
// over draws of `perDraw` groups, each with its own weights.
bool lowerMapPass(GlNetDraw d, const NetPass& pass, const NetModel& model, Shape in, int outGroups,
                  LoweredNet& out, std::string& error) {
    const NetOp* op = pass.op >= 0 ? &model.ops[pass.op] : nullptr;
    if (op) {
        d.kernel = op->kernel;
        d.stride = op->stride;
        d.pad[0] =
            padBefore(in.w, d.outSize[0], op->kernel, op->stride, op->samePadding) + pass.border;
        d.pad[1] =
            padBefore(in.h, d.outSize[1], op->kernel, op->stride, op->samePadding) + pass.border;
    }
    const MapProgram choice = mapProgramOf(pass, op, in.c, d.inGroups, outGroups);
    d.program = choice.program;
    // From here on inGroups is the count the weights were packed for, which is the padded count in
    // the pointwise case.
    d.inGroups = choice.packedIn;
    const bool conv = pass.kind == PassKind::Conv;
    // One check serves every chunk, because each chunk's block size depends only on the op and the
    // chosen counts.
    if (op && (conv ? convBlockVec4s(*op, choice.perDraw, choice.packedIn)
                    : depthwiseBlockVec4s(*op)) > kBlockVec4s)
        return tooLarge(pass, "kernel too large for one uniform block", error);
    for (int first = 0; first < outGroups; first += choice.perDraw) {
        GlNetDraw chunk = d;
        chunk.firstGroup = first;
        // The last chunk may write fewer groups: 10 output groups in draws of 4 start at 0, 4 and
        // 8 and write 4, 4 and 2, while weights and biases are still laid out for 4.
        chunk.outGroups = std::min(choice.perDraw, outGroups - first);
        if (pass.kind == PassKind::Conv) {
            chunk.weights = out.weights.start();
            packConv(*op, first, choice.perDraw, choice.packedIn, out.weights.data,
                     pass.firstInGroup);
        } else if (pass.kind == PassKind::Depthwise) {
            chunk.weights = out.weights.start();
            packDepthwise(*op, first, out.weights.data);
        }
        if (op) { // a later part of a split convolution adds to the first, which has the bias
            static const NetOp kNoBias;
            addBiases(out.biases, pass.firstInGroup > 0 ? kNoBias : *op, first, choice.perDraw,
                      chunk.bias);
            chunk.biasCount = choice.perDraw;
        }
        out.draws.push_back(chunk);
    }
    return true;
}

bool lowerPass(const NetPass& pass, const NetPlan& plan, const NetModel& model, LoweredNet& out,
               std::string& error) {
    const GlNetDraw d = baseDraw(pass, plan, model);
    const Shape in = pass.input != kNoTensor ? plan.shapes[pass.input] : model.input;
    const int outGroups = groupsOf(plan.shapes[pass.output].c);
    switch (pass.kind) {
    case PassKind::Input:
        return lowerInput(d, out);
    case PassKind::TransposeConv:
        return lowerTransposeConv(d, pass, model.ops[pass.op], out, error);
    case PassKind::RowMean:
        return lowerRowMean(d, outGroups, out);
    case PassKind::Gate:
        return lowerGate(d, pass, model, outGroups, out, error);
    case PassKind::Conv:
    case PassKind::Depthwise:
    case PassKind::Eltwise:
        return lowerMapPass(d, pass, model, in, outGroups, out, error);
    }
    // Reached only for a kind value that the switch does not name.
    return tooLarge(pass, "unknown pass kind", error);
}

} // namespace

std::string netCodeDefines() {
    std::string text;
    for (const NamedCode& code : kActivationCodes)
        text += std::string("#define ") + code.name + " " + std::to_string(code.value) + "\n";
    for (const NamedCode& code : kFlagCodes)
        text += std::string("#define ") + code.name + " " + std::to_string(code.value) + "\n";
    return text;
}

int WeightPacker::start() {
    // Pads with zeros to a multiple of alignFloats and returns the byte offset: with alignFloats
    // at 64 and 70 floats stored, it pads to 128 and returns 512.
    while (data.size() % alignFloats != 0)
        data.push_back(0.0f);
    return static_cast<int>(data.size() * sizeof(float));
}

double drawMultiplyAdds(const GlNetDraw& d) {
    // Output values are texels times four channels times groups. A convolution whose draw is 16×16
    // and writes 2 groups, with kernel 3 and 4 input groups, gives 2048 values, times 9 taps, 4
    // and 4: 294912.
    const double values = double(d.width) * d.height * 4.0 * std::max(d.outGroups, 1);
    const double taps = double(d.kernel) * d.kernel;
    switch (d.kind) {
    case PassKind::Conv:
        return values * taps * 4.0 * d.inGroups;
    case PassKind::Depthwise:
        return values * taps;
    default:
        return values;
    }
}

int mapLayers(int channels) {
    // Groups are rounded up to a multiple of four: 5 groups give 8 layers, and 4 give 4.
    return (groupsOf(channels) + 3) / 4 * 4;
}

namespace {

// The input's affine map rides in the input draw's bias slot, after every pass's biases:
// scale, then offset.
void addInputAffine(const NetModel& model, LoweredNet& out) {
    for (GlNetDraw& d : out.draws) {
        if (d.kind != PassKind::Input) continue;
        // Each input draw gets its two vec4s, with w set to zero, at the end of the array, so no
        // pass's earlier bias offset shifts.
        d.bias = static_cast<int>(out.biases.size() / 4);
        d.biasCount = 2;
        const float* s = model.inputScale;
        const float* o = model.inputOffset;
        out.biases.insert(out.biases.end(), {s[0], s[1], s[2], 0.0f, o[0], o[1], o[2], 0.0f});
    }
}

} // namespace

bool lowerPlan(const NetPlan& plan, const NetModel& model, LoweredNet& out, std::string& error) {
    for (const NetPass& pass : plan.passes)
        if (!lowerPass(pass, plan, model, out, error)) return false;
    addInputAffine(model, out);
    // The final start aligns the end of the data. The block of zeros after it lets a full block of
    // kBlockVec4s vec4s be read from any offset handed out while staying inside the data.
    out.weights.start();
    out.weights.data.resize(out.weights.data.size() + kBlockVec4s * 4, 0.0f);
    return true;
}

} // namespace fx::nn
