/*
 * Reads a TensorFlow Lite flatbuffer into the plain TfModel records through the FlatBuffer and
 * FbTable accessors, finding each table's fields by the slot numbers in the enums below.
 * readTfModel reads the operator codes first, then each tensor with its buffer bytes and optional
 * sparsity, then the graph's input and output lists, and last the operators, whose opcode and
 * tensor indices are checked against what was already read. readOptions and readSparsity fill
 * their records only from tables that are present, so an absent table leaves the defaults.
 * tfOpName maps codes back to TFLite's operator names.
 */
#include "tflite_model.h"

namespace netconv {
namespace {

// Field numbers (slot order) of the schema's tables.
namespace model {
// Each enumerator's value is its field's position in the schema table, so the order of the names
// here is what picks the field.
enum { version, operatorCodes, subgraphs, description, buffers };
}
namespace opcode {
enum { deprecatedBuiltin, customCode, version, builtin };
}
namespace subgraph {
enum { tensors, inputs, outputs, operators };
}
namespace tensor {
enum { shape, type, buffer, name, quantization, isVariable, sparsity };
}
namespace sparsity {
enum { traversalOrder, blockMap, dimMetadata };
}
namespace dimension {
enum { format, denseSize, segmentsType, segments, indicesType, indices };
}
namespace buffer {
enum { data };
}
namespace op {
enum { opcodeIndex, inputs, outputs, optionsType, options, customOptions };
}

// BuiltinOptions union tags and the field numbers inside each options table.
enum OptionsTag {
    kConv = 1,
    kDepthwise = 2,
    kPool = 5,
    kAdd = 11,
    kResize = 15,
    kMul = 21,
    kReducer = 27
};

std::vector<int> intVector(const FlatBuffer& fb, const FbVector& v) {
    std::vector<int> out(v.count);
    for (uint32_t i = 0; i < v.count; ++i)
        out[i] = fb.i32In(v, i);
    return out;
}

TfOptions readOptions(const FbTable& operatorTable) {
    TfOptions o;
    // The tag is stored before the presence check, so an operator without an options table keeps
    // its tag and the default fields.
    o.type = operatorTable.u8(op::optionsType, 0);
    const FbTable t = operatorTable.table(op::options);
    if (!t.present()) return o;
    switch (o.type) {
    case kConv:
        o.padding = t.i8(0, 0);
        o.strideW = t.i32(1, 0);
        o.strideH = t.i32(2, 0);
        o.activation = t.i8(3, 0);
        // Dilations default to 1 when the field is absent, as in the schema; the other fields read
        // here default to 0.
        o.dilationW = t.i32(4, 1);
        o.dilationH = t.i32(5, 1);
        break;
    case kDepthwise:
        o.padding = t.i8(0, 0);
        o.strideW = t.i32(1, 0);
        o.strideH = t.i32(2, 0);
        o.depthMultiplier = t.i32(3, 0);
        o.activation = t.i8(4, 0);
        o.dilationW = t.i32(5, 1);
        o.dilationH = t.i32(6, 1);
        break;
    case kPool:
        o.padding = t.i8(0, 0);
        o.strideW = t.i32(1, 0);
        o.strideH = t.i32(2, 0);
        o.filterW = t.i32(3, 0);
        o.filterH = t.i32(4, 0);
        o.activation = t.i8(5, 0);
        break;
    case kAdd:
    case kMul:
        o.activation = t.i8(0, 0);
        break;
    case kResize:
        // Fields 0 and 1 of the resize options are not read; the two flags are fields 2 and 3.
        o.alignCorners = t.boolean(2, false);
        o.halfPixelCenters = t.boolean(3, false);
        break;
    case kReducer:
        o.keepDims = t.boolean(0, false);
        break;
    default:
        break;
    }
    return o;
}

/// One SparseIndexVector union value: int32, uint16 or uint8 values.
std::vector<int> indexVector(const FlatBuffer& fb, int type, const FbTable& t) {
    // An absent union value gives an empty list.
    if (!t.present()) return {};
    const FbVector v = t.vector(0);
    std::vector<int> out(v.count);
    for (uint32_t i = 0; i < v.count; ++i) {
        // Types 1, 2 and 3 hold int32, uint16 and uint8 values. The narrow types are read at raw
        // byte positions from the vector start, 2 bytes or 1 byte apart, and any other type with a
        // present table throws.
        if (type == 1)
            out[i] = fb.i32In(v, i);
        else if (type == 2)
            out[i] = fb.u16(v.pos + 2 * size_t(i));
        else if (type == 3)
            out[i] = fb.u8(v.pos + i);
        else
            throw FlatBufferError("unknown sparse index vector type " + std::to_string(type));
    }
    return out;
}

TfSparsity readSparsity(const FlatBuffer& fb, const FbTable& t) {
    TfSparsity s;
    if (!t.present()) return s;
    s.traversalOrder = intVector(fb, t.vector(sparsity::traversalOrder));
    s.blockMap = intVector(fb, t.vector(sparsity::blockMap));
    const FbVector dims = t.vector(sparsity::dimMetadata);
    for (uint32_t i = 0; i < dims.count; ++i) {
        const FbTable d = fb.tableIn(dims, i);
        TfSparsity::Dimension dim;
        // Format 1 is the schema's compressed CSR form; 0, the default, is dense.
        dim.sparse = d.i8(dimension::format, 0) == 1;
        dim.denseSize = d.i32(dimension::denseSize, 0);
        dim.segments =
            indexVector(fb, d.u8(dimension::segmentsType, 0), d.table(dimension::segments));
        dim.indices = indexVector(fb, d.u8(dimension::indicesType, 0), d.table(dimension::indices));
        s.dims.push_back(std::move(dim));
    }
    return s;
}

struct OpCode {
    int32_t builtin;
    std::string custom;
};

std::vector<OpCode> readOpCodes(const FlatBuffer& fb, const FbTable& root) {
    const FbVector v = root.vector(model::operatorCodes);
    std::vector<OpCode> codes;
    for (uint32_t i = 0; i < v.count; ++i) {
        const FbTable t = fb.tableIn(v, i);
        // Newer files keep codes above 127 in `builtin`; the old byte field saturates.
        const int32_t code =
            std::max<int32_t>(t.i8(opcode::deprecatedBuiltin, 0), t.i32(opcode::builtin, 0));
        codes.push_back({code, t.string(opcode::customCode)});
    }
    return codes;
}

} // namespace

TfModel readTfModel(std::vector<uint8_t> bytes) {
    const FlatBuffer fb(std::move(bytes));
    const FbTable root = fb.root();
    const FbVector subgraphs = root.vector(model::subgraphs);
    // Only single-subgraph models are accepted: zero subgraphs and several subgraphs both throw.
    if (subgraphs.count != 1)
        throw FlatBufferError("expected one subgraph, found " + std::to_string(subgraphs.count));
    const FbVector buffers = root.vector(model::buffers);
    // The codes are read once, up front, so that each operator can look its code up by index.
    const std::vector<OpCode> codes = readOpCodes(fb, root);
    const FbTable graph = fb.tableIn(subgraphs, 0);

    TfModel m;
    const FbVector tensors = graph.vector(subgraph::tensors);
    for (uint32_t i = 0; i < tensors.count; ++i) {
        const FbTable t = fb.tableIn(tensors, i);
        TfTensor tensorRecord;
        tensorRecord.shape = intVector(fb, t.vector(tensor::shape));
        tensorRecord.type = t.i8(tensor::type, 0);
        tensorRecord.name = t.string(tensor::name);
        const uint32_t b = t.u32(tensor::buffer, 0);
        // A buffer index past the buffers vector throws; an empty buffer leaves data empty, as it
        // is for computed tensors.
        if (b >= buffers.count)
            throw FlatBufferError("tensor " + std::to_string(i) + ": bad buffer");
        tensorRecord.data = fb.bytesOf(fb.tableIn(buffers, b).vector(buffer::data));
        tensorRecord.sparsity = readSparsity(fb, t.table(tensor::sparsity));
        m.tensors.push_back(std::move(tensorRecord));
    }
    m.inputs = intVector(fb, graph.vector(subgraph::inputs));
    m.outputs = intVector(fb, graph.vector(subgraph::outputs));

    // Operators are read after every tensor, because each tensor index they name is checked
    // against m.tensors.size().
    const FbVector operators = graph.vector(subgraph::operators);
    for (uint32_t i = 0; i < operators.count; ++i) {
        const FbTable t = fb.tableIn(operators, i);
        TfOperator o;
        const uint32_t index = t.u32(op::opcodeIndex, 0);
        if (index >= codes.size())
            throw FlatBufferError("operator " + std::to_string(i) + ": bad opcode index");
        o.code = codes[index].builtin;
        o.customCode = codes[index].custom;
        o.inputs = intVector(fb, t.vector(op::inputs));
        o.outputs = intVector(fb, t.vector(op::outputs));
        for (const std::vector<int>* ids : {&o.inputs, &o.outputs})
            for (int id : *ids)
                if (id < -1 || id >= int(m.tensors.size()))
                    throw FlatBufferError("operator " + std::to_string(i) + ": bad tensor index");
        o.options = readOptions(t);
        o.customOptions = fb.bytesOf(t.vector(op::customOptions));
        m.operators.push_back(std::move(o));
    }
    return m;
}

// Custom operators are named by their custom code after "CUSTOM:". Codes not listed fall through
// to the default, so code 22 gives "builtin 22".
std::string tfOpName(int32_t code, const std::string& customCode) {
    switch (code) {
    case kTfAdd:
        return "ADD";
    case kTfAveragePool2d:
        return "AVERAGE_POOL_2D";
    case kTfConv2d:
        return "CONV_2D";
    case kTfDepthwiseConv2d:
        return "DEPTHWISE_CONV_2D";
    case kTfDequantize:
        return "DEQUANTIZE";
    case kTfLogistic:
        return "LOGISTIC";
    case kTfMul:
        return "MUL";
    case kTfRelu:
        return "RELU";
    case kTfResizeBilinear:
        return "RESIZE_BILINEAR";
    case kTfPad:
        return "PAD";
    case kTfDepthToSpace:
        return "DEPTH_TO_SPACE";
    case kTfDensify:
        return "DENSIFY";
    case kTfCustom:
        return "CUSTOM:" + customCode;
    case kTfMean:
        return "MEAN";
    case kTfHardSwish:
        return "HARD_SWISH";
    default:
        return "builtin " + std::to_string(code);
    }
}

} // namespace netconv
