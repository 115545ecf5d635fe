/*
 * Turns a NetModel's operator list into the ordered passes of a NetPlan, deciding for each
 * operator whether it gets its own pass or is folded into a neighbour's. Planner::run counts the
 * readers of every tensor, emits the Input pass, then walks the operators in order and hands each
 * unfolded one to a plan* method. Those methods either emit passes or mark a later operator
 * (folded_, gatedInputOf_, swapped_, paddedInputOf_) so that its own plan method applies the fold
 * when the walk reaches it. Shape index 0 is the model input and index i + 1 is operator i's
 * output; tensors the plan adds come after those. The first failure stops the walk with error_
 * set.
 */
#include "fx/nn/GlNetPlan.h"

#include <algorithm>

#include "fx/nn/GlNetWeights.h"

namespace fx::nn {

// A VALID convolution starts at the first pixel, so only SAME asks samePaddingBefore for an
// offset.
int padBefore(int in, int out, int kernel, int stride, bool same) {
    return same ? samePaddingBefore(in, out, kernel, stride) : 0;
}

namespace {

bool isActivation(OpKind kind) {
    return kind == OpKind::Relu || kind == OpKind::HardSwish || kind == OpKind::Logistic ||
           kind == OpKind::Relu6;
}

Activation activationOf(OpKind kind) {
    switch (kind) {
    case OpKind::Relu:
        return Activation::Relu;
    case OpKind::HardSwish:
        return Activation::HardSwish;
    case OpKind::Logistic:
        return Activation::Logistic;
    case OpKind::Relu6:
        return Activation::Relu6;
    default:
        return Activation::None;
    }
}

// Indexed by the OpKind's integer value, so this table's order must match OpKind's declaration
// order; it is used only in error messages.
const char* kindName(OpKind kind) {
    static const char* const names[] = {"conv",   "depthwise conv",  "add",      "mul",
                                        "relu",   "hard swish",      "logistic", "global mean",
                                        "resize", "transposed conv", "pad",      "relu6"};
    return names[static_cast<int>(kind)];
}

// The walk over the operators: which are folded, which tensors are stored so far.
class Planner {
  public:
    // Holds references only; nothing is planned until run.
    Planner(const NetModel& model, NetPlan& plan, std::string& error)
        : model_(model), plan_(plan), error_(error) {}

    bool run();

  private:
    bool fail(int op, const char* why);
    /// The one operator reading `tensor`, -1 when several do or it is the result.
    int soleConsumer(int tensor) const;
    // Tensors folded inside a pass keep layout None and are never stored, so they can never be
    // read.
    bool ready(int tensor) const {
        return plan_.layouts[tensor] != TensorLayout::None && stored_[tensor];
    }
    bool isVector(int tensor) const { return plan_.layouts[tensor] == TensorLayout::Vector; }
    /// The gate operand of a Mul that scales a map per channel; kNoTensor otherwise.
    int gateOperand(const NetOp& mul) const;
    int newTensor(Shape shape);
    void emit(NetPass pass, TensorLayout layout);

    bool planConvLike(int index);
    bool planMean(int index);
    bool planMul(int index);
    bool planAdd(int index);
    bool planResize(int index);
    bool planPad(int index);
    /// Emits a conv pass, split over its input when its weights overflow a uniform block.
    bool emitSplitOverInput(int index, NetPass pass);
    bool planActivation(int index);
    /// Folds the activation (and, when `full`, an output gate and a residual add) that
    /// follow `pass.output`; leaves `pass.output` at the last tensor folded in.
    void foldEpilogue(NetPass& pass, bool full);

    const NetModel& model_;
    NetPlan& plan_;
    std::string& error_;
    // How many operator inputs name each tensor; an operator naming one tensor twice counts twice.
    std::vector<int> consumers_;
    // The last operator reading each tensor; it means something only when consumers_ is 1.
    std::vector<int> onlyConsumer_;
    std::vector<bool> stored_;
    // Operators already applied inside an earlier pass, which run skips.
    std::vector<bool> folded_;
    std::vector<int> gatedInputOf_;  // Mul folded into the conv or add that reads it
    std::vector<bool> swapped_;      // conv moved before the resize feeding it
    std::vector<int> paddedInputOf_; // Pad folded into the VALID convolution that reads it
};

// Builds "operator N (kind): why" and returns false, so callers can write return fail(...).
bool Planner::fail(int op, const char* why) {
    error_ = "operator " + std::to_string(op) + " (" + kindName(model_.ops[op].kind) + "): " + why;
    return false;
}

// The network's result never counts as having a sole reader, so nothing folds it away and it stays
// stored.
int Planner::soleConsumer(int tensor) const {
    if (tensor == model_.output || consumers_[tensor] != 1) return -1;
    return onlyConsumer_[tensor];
}

// Tries each input as the gate: it must be 1×1 with the other operand's channel count, and the
// other must not be 1×1. A 1×1×32 vector times a 20×20×32 map returns the vector; two 1×1 operands
// give kNoTensor.
int Planner::gateOperand(const NetOp& mul) const {
    for (int side = 0; side < 2; ++side) {
        const int gate = mul.inputs[side], other = mul.inputs[1 - side];
        const Shape& g = plan_.shapes[gate];
        const Shape& o = plan_.shapes[other];
        if (g.h == 1 && g.w == 1 && g.c == o.c && (o.h != 1 || o.w != 1)) return gate;
    }
    return kNoTensor;
}

// Plan-only tensors have no layout until emit stores them; consumers_ is not grown here, so
// soleConsumer must not be asked about them.
int Planner::newTensor(Shape shape) {
    plan_.shapes.push_back(shape);
    plan_.layouts.push_back(TensorLayout::None);
    stored_.push_back(false);
    return static_cast<int>(plan_.shapes.size()) - 1;
}

// Later passes test ready against what this records, so a pass must be emitted before any pass
// that reads its output.
void Planner::emit(NetPass pass, TensorLayout layout) {
    plan_.layouts[pass.output] = layout;
    stored_[pass.output] = true;
    plan_.passes.push_back(pass);
}

// For conv → relu → mul(gate) → add(skip), each fold moves pass.output on, so the pass writes the
// add's tensor and the relu and mul outputs are never stored. Every step needs the tensor so far
// to have one reader.
void Planner::foldEpilogue(NetPass& pass, bool full) {
    int next = soleConsumer(pass.output);
    if (next >= 0 && isActivation(model_.ops[next].kind)) {
        pass.act = activationOf(model_.ops[next].kind);
        folded_[next] = true;
        pass.output = tensorOf(next);
        next = soleConsumer(pass.output);
    }
    // Without full, only the activation is folded.
    if (!full || next < 0) return;
    const NetOp& op = model_.ops[next];
    if (op.kind == OpKind::Mul) {
        const int gate = gateOperand(op);
        // The gate must already be a stored Vector; a gate computed later cannot be read by this
        // pass.
        if (gate == kNoTensor || gate == pass.output || !ready(gate) || !isVector(gate)) return;
        pass.outputGate = gate;
        folded_[next] = true;
        pass.output = tensorOf(next);
        next = soleConsumer(pass.output);
        if (next < 0) return;
    }
    const NetOp& add = model_.ops[next];
    if (add.kind != OpKind::Add) return;
    const int other = add.inputs[0] == pass.output ? add.inputs[1] : add.inputs[0];
    // The residual must already be stored as a Map, since the pass reads it as a texture.
    if (!ready(other) || plan_.layouts[other] != TensorLayout::Map) return;
    pass.residual = other;
    folded_[next] = true;
    pass.output = tensorOf(next);
}

bool Planner::planConvLike(int index) {
    const NetOp& op = model_.ops[index];
    NetPass pass;
    pass.op = index;
    pass.input = op.inputs[0];
    pass.output = tensorOf(index);
    // A transposed convolution folds only an activation, must write the network's result, and is
    // stored as a bottom-up Picture.
    if (op.kind == OpKind::TransposeConv2x2) {
        pass.kind = PassKind::TransposeConv;
        foldEpilogue(pass, false);
        if (pass.output != model_.output)
            return fail(index, "the transposed convolution must give the network's result");
        if (!ready(pass.input)) return fail(index, "its input is not stored");
        emit(pass, TensorLayout::Picture);
        return true;
    }
    pass.kind = op.kind == OpKind::Conv2d ? PassKind::Conv : PassKind::Depthwise;
    // planMul left this Mul unplanned: the convolution reads the ungated map and applies the gate
    // itself.
    if (gatedInputOf_[index] >= 0) {
        const NetOp& mul = model_.ops[gatedInputOf_[index]];
        pass.inputGate = gateOperand(mul);
        pass.input = mul.inputs[0] == pass.inputGate ? mul.inputs[1] : mul.inputs[0];
    }
    // Tensor t is operator t - 1's output, so pass.input - 1 is the resize planResize left for
    // this convolution.
    if (swapped_[index]) pass.input = model_.ops[pass.input - 1].inputs[0]; // the resize's input
    if (paddedInputOf_[index] >= 0) {
        const NetOp& pad = model_.ops[paddedInputOf_[index]];
        pass.input = pad.inputs[0];
        // Half the growth: padding 16 rows to 18 gives a border of 1; an odd difference rounds
        // down.
        pass.border = (pad.out.h - pad.in.h) / 2;
    }
    if (!ready(pass.input) || plan_.layouts[pass.input] != TensorLayout::Map)
        return fail(index, "its input is not a stored map");
    // Resize 10×10 → 20×20 then a 1×1 conv 64 → 16 becomes a conv over the 10×10 map into a new
    // 10×10×16 tensor, then an upsampling Eltwise pass that writes the conv's own output id,
    // folding only an activation.
    if (swapped_[index]) {
        // conv(resize(x)) == resize(conv(x)) for a 1×1 kernel: convolve the small map.
        const Shape small{plan_.shapes[pass.input].h, plan_.shapes[pass.input].w, op.out.c};
        const int finalOutput = pass.output;
        pass.output = newTensor(small);
        emit(pass, TensorLayout::Map);
        NetPass up;
        up.kind = PassKind::Eltwise;
        up.input = pass.output;
        up.upsample = true;
        up.output = finalOutput;
        foldEpilogue(up, false);
        emit(up, TensorLayout::Map);
        return true;
    }
    foldEpilogue(pass, true);
    return emitSplitOverInput(index, pass);
}

bool Planner::emitSplitOverInput(int index, NetPass pass) {
    const NetOp& op = model_.ops[index];
    // perPart counts the input groups whose weights for one draw's output groups fit one uniform
    // block.
    const int inGroups = groupsOf(plan_.shapes[pass.input].c);
    // Input groups whose weights for one draw's output groups fill one uniform block.
    const int perPart = kBlockVec4s / (op.kernel * op.kernel * kGroupsPerDraw * 4);
    // Depthwise passes and convolutions that fit are emitted whole.
    if (pass.kind != PassKind::Conv || inGroups <= perPart) {
        emit(pass, TensorLayout::Map);
        return true;
    }
    // perPart below 1 means even one input group overflows a block; the split also cannot carry an
    // input gate.
    if (perPart < 1 || pass.inputGate != kNoTensor)
        return fail(index, "too many input channels to split over a gated input");
    const NetPass whole = pass;
    int partial = kNoTensor;
    // With perPart 4 and 10 input groups, parts read groups 0–3, 4–7 and 8–9, each adding the
    // previous part's tensor.
    for (int first = 0; first < inGroups; first += perPart) {
        NetPass part = whole;
        part.firstInGroup = first;
        part.inGroupCount = std::min(perPart, inGroups - first);
        part.partial = partial;
        // Activation, gate and residual apply to the full sum, so only the last part keeps them
        // and the original output.
        if (first + perPart < inGroups) { // not the last: a plain sum so far
            part.act = Activation::None;
            part.outputGate = part.residual = kNoTensor;
            part.output = newTensor(op.out);
        }
        emit(part, TensorLayout::Map);
        partial = part.output;
    }
    return true;
}

// A global mean becomes two passes: a RowMean pass into an h×1×c Rows tensor, then a Gate pass
// that averages those rows and applies the following 1×1 convolution, its activation and an
// optional second layer, stored as a Vector. The mean's own output is never stored.
bool Planner::planMean(int index) {
    const NetOp& op = model_.ops[index];
    if (!ready(op.inputs[0]) || plan_.layouts[op.inputs[0]] != TensorLayout::Map)
        return fail(index, "its input is not a stored map");
    NetPass rows;
    rows.kind = PassKind::RowMean;
    rows.input = op.inputs[0];
    rows.output = newTensor({op.in.h, 1, op.in.c});
    emit(rows, TensorLayout::Rows);

    NetPass gate;
    gate.kind = PassKind::Gate;
    gate.input = rows.output;
    const int fc1 = soleConsumer(tensorOf(index));
    // The Gate pass needs a first layer to apply, so a mean with any other reader cannot be
    // planned.
    if (fc1 < 0 || model_.ops[fc1].kind != OpKind::Conv2d || model_.ops[fc1].kernel != 1)
        return fail(index, "a global mean must feed one 1x1 convolution alone");
    gate.op = fc1;
    folded_[fc1] = true;
    gate.output = tensorOf(fc1);
    int next = soleConsumer(gate.output);
    if (next >= 0 && isActivation(model_.ops[next].kind)) {
        gate.act = activationOf(model_.ops[next].kind);
        folded_[next] = true;
        gate.output = tensorOf(next);
        next = soleConsumer(gate.output);
    }
    // The second layer is recognised by its 1×1 spatial input, not by its kernel size.
    if (next >= 0 && model_.ops[next].kind == OpKind::Conv2d && model_.ops[next].in.h == 1 &&
        model_.ops[next].in.w == 1) {
        gate.op2 = next;
        folded_[next] = true;
        gate.output = tensorOf(next);
        next = soleConsumer(gate.output);
        if (next >= 0 && isActivation(model_.ops[next].kind)) {
            gate.act2 = activationOf(model_.ops[next].kind);
            folded_[next] = true;
            gate.output = tensorOf(next);
        }
    }
    emit(gate, TensorLayout::Vector);
    return true;
}

// When the product's sole reader is a convolution or an Add and the map is stored, no pass is
// emitted: the reader is marked and applies the gate itself. Otherwise an Eltwise pass computes
// map × gate, folding an activation.
bool Planner::planMul(int index) {
    const NetOp& op = model_.ops[index];
    const int gate = gateOperand(op);
    if (gate == kNoTensor || !isVector(gate) || !ready(gate))
        return fail(index, "only a per-channel gate from a global mean can scale a map");
    const int x = op.inputs[0] == gate ? op.inputs[1] : op.inputs[0];
    const int next = soleConsumer(tensorOf(index));
    const bool intoConv = next >= 0 && model_.ops[next].kind == OpKind::Conv2d;
    if ((intoConv || (next >= 0 && model_.ops[next].kind == OpKind::Add)) && ready(x)) {
        gatedInputOf_[next] = index; // the reader scales its input itself
        return true;
    }
    NetPass pass;
    pass.kind = PassKind::Eltwise;
    pass.input = x;
    pass.inputGate = gate;
    pass.output = tensorOf(index);
    foldEpilogue(pass, false);
    if (!ready(x)) return fail(index, "its input is not stored");
    emit(pass, TensorLayout::Map);
    return true;
}

// An Eltwise pass computes input + residual; after a deferred Mul the input is that Mul's map
// scaled by its gate, and the residual is the Add's other operand.
bool Planner::planAdd(int index) {
    const NetOp& op = model_.ops[index];
    NetPass pass;
    pass.kind = PassKind::Eltwise;
    pass.input = op.inputs[0];
    pass.residual = op.inputs[1];
    if (gatedInputOf_[index] >= 0) {
        const int mulOut = tensorOf(gatedInputOf_[index]);
        const NetOp& mul = model_.ops[gatedInputOf_[index]];
        pass.inputGate = gateOperand(mul);
        pass.input = mul.inputs[0] == pass.inputGate ? mul.inputs[1] : mul.inputs[0];
        pass.residual = op.inputs[0] == mulOut ? op.inputs[1] : op.inputs[0];
    }
    if (!ready(pass.input) || !ready(pass.residual)) return fail(index, "an operand is not stored");
    pass.output = tensorOf(index);
    foldEpilogue(pass, false);
    emit(pass, TensorLayout::Map);
    return true;
}

// A resize read only by a 1×1, stride-1 convolution is left to that convolution; otherwise it
// becomes an upsampling Eltwise pass.
bool Planner::planResize(int index) {
    const NetOp& op = model_.ops[index];
    const int next = soleConsumer(tensorOf(index));
    if (next >= 0) {
        const NetOp& conv = model_.ops[next];
        if (conv.kind == OpKind::Conv2d && conv.kernel == 1 && conv.stride == 1) {
            swapped_[next] = true; // the conv reads the resize's input itself
            return true;
        }
    }
    NetPass pass;
    pass.kind = PassKind::Eltwise;
    pass.input = op.inputs[0];
    pass.upsample = true;
    pass.output = tensorOf(index);
    if (!ready(pass.input)) return fail(index, "its input is not stored");
    foldEpilogue(pass, false);
    emit(pass, TensorLayout::Map);
    return true;
}

// A Pad never gets a pass of its own; anything but a lone VALID convolution reading it fails.
bool Planner::planPad(int index) {
    const int next = soleConsumer(tensorOf(index));
    const bool intoValidConv = next >= 0 && !model_.ops[next].samePadding &&
                               (model_.ops[next].kind == OpKind::Conv2d ||
                                model_.ops[next].kind == OpKind::DepthwiseConv2d);
    if (!intoValidConv) return fail(index, "a zero border must feed one VALID convolution alone");
    paddedInputOf_[next] = index; // the convolution reads outside its input as zero itself
    return true;
}

// An activation left unfolded, for instance because its input has several readers, runs as its own
// Eltwise pass.
bool Planner::planActivation(int index) {
    const NetOp& op = model_.ops[index];
    if (!ready(op.inputs[0]) || plan_.layouts[op.inputs[0]] != TensorLayout::Map)
        return fail(index, "its input is not a stored map");
    NetPass pass;
    pass.kind = PassKind::Eltwise;
    pass.input = op.inputs[0];
    pass.act = activationOf(op.kind);
    pass.output = tensorOf(index);
    emit(pass, TensorLayout::Map);
    return true;
}

bool Planner::run() {
    const int opCount = static_cast<int>(model_.ops.size());
    // The model input plus one output per operator.
    const int tensorCount = opCount + 1;
    // Starts from an empty plan, so anything left in the caller's plan is dropped.
    plan_ = NetPlan{};
    plan_.shapes.push_back(model_.input);
    for (const NetOp& op : model_.ops)
        plan_.shapes.push_back(op.out);
    plan_.layouts.assign(tensorCount, TensorLayout::None);
    stored_.assign(tensorCount, false);
    consumers_.assign(tensorCount, 0);
    onlyConsumer_.assign(tensorCount, -1);
    folded_.assign(opCount, false);
    gatedInputOf_.assign(opCount, -1);
    swapped_.assign(opCount, false);
    paddedInputOf_.assign(opCount, -1);
    // The result must be some operator's output, never the model input.
    if (model_.output <= kInputTensor || model_.output >= tensorCount) {
        error_ = "the network's result is not an operator's output";
        return false;
    }
    for (int i = 0; i < opCount; ++i) {
        const NetOp& op = model_.ops[i];
        for (int input : op.inputs) {
            if (input == kNoTensor) continue;
            // Operator i's output is tensor i + 1, so operator 3 may read only tensors 0–3:
            // operators must come in an order where every input is already computed.
            if (input < 0 || input > i) return fail(i, "reads a tensor not yet computed");
            ++consumers_[input];
            onlyConsumer_[input] = i;
        }
        // Only Add and Mul take a second input; every plan method reads just inputs[0] otherwise.
        if (op.kind != OpKind::Add && op.kind != OpKind::Mul && op.inputs[1] != kNoTensor)
            return fail(i, "has a second input");
    }

    // The caller's picture is stored as a Map first, so every pass reads its input the same way.
    NetPass input;
    input.kind = PassKind::Input;
    input.output = kInputTensor;
    emit(input, TensorLayout::Map);

    for (int i = 0; i < opCount; ++i) {
        if (folded_[i]) continue;
        bool ok = true;
        switch (model_.ops[i].kind) {
        case OpKind::Conv2d:
        case OpKind::DepthwiseConv2d:
        case OpKind::TransposeConv2x2:
            ok = planConvLike(i);
            break;
        case OpKind::GlobalMean:
            ok = planMean(i);
            break;
        case OpKind::Mul:
            ok = planMul(i);
            break;
        case OpKind::Add:
            ok = planAdd(i);
            break;
        case OpKind::ResizeBilinear:
            ok = planResize(i);
            break;
        case OpKind::Pad:
            ok = planPad(i);
            break;
        default:
            ok = planActivation(i);
            break;
        }
        if (!ok) return false;
    }
    // A result folded away, or stored as a Vector or Rows, cannot be handed back.
    const TensorLayout result =
        stored_[model_.output] ? plan_.layouts[model_.output] : TensorLayout::None;
    if (result != TensorLayout::Picture && result != TensorLayout::Map) {
        error_ =
            "the network's result must be a stored map or the transposed convolution's picture";
        return false;
    }
    plan_.output = model_.output;
    return true;
}

} // namespace

// Builds a fresh Planner per call, so no planning state carries over between networks.
bool planNet(const NetModel& model, NetPlan& plan, std::string& error) {
    Planner planner(model, plan, error);
    return planner.run();
}

} // namespace fx::nn
