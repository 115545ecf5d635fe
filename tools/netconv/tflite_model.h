#pragma once
// The few parts of a TensorFlow Lite model that the converter needs, read from the
// flatbuffer into plain records (field numbers from TFLite's public schema.fbs).
#include "flatbuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace netconv {

/// TFLite's BuiltinOperator codes used here.
enum TfOpCode : int32_t {
    kTfAdd = 0,
    kTfAveragePool2d = 1,
    kTfConv2d = 3,
    kTfDepthwiseConv2d = 4,
    kTfDequantize = 6,
    kTfLogistic = 14,
    kTfMul = 18,
    kTfRelu = 19,
    kTfResizeBilinear = 23,
    kTfPad = 34,
    kTfDepthToSpace = 5,
    kTfDensify = 124,
    kTfCustom = 32,
    kTfMean = 40,
    kTfHardSwish = 117,
};

/// TFLite's TensorType values used here.
enum TfType : int8_t { kTfFloat32 = 0, kTfFloat16 = 1, kTfInt32 = 2 };

/// A sparse constant's layout (TFLite's SparsityParameters): the stored dimensions in
/// traversal order, each dense or compressed (CSR segments and indices).
struct TfSparsity {
    std::vector<int> traversalOrder, blockMap;
    struct Dimension {
        bool sparse = false;
        int denseSize = 0;
        std::vector<int> segments, indices;
    };
    std::vector<Dimension> dims; ///< empty: the tensor is dense
};

struct TfTensor {
    std::vector<int> shape;
    int type = 0;
    std::string name;
    std::vector<uint8_t> data; ///< constant contents; empty for computed tensors
    TfSparsity sparsity;
};

/// Option fields read from an operator's options table (absent fields keep TFLite's defaults).
struct TfOptions {
    int type = 0;    ///< BuiltinOptions union tag (0: none)
    int padding = 0; ///< 0 SAME, 1 VALID
    int strideW = 1, strideH = 1;
    int activation = 0; ///< fused activation: 0 NONE
    int dilationW = 1, dilationH = 1;
    int depthMultiplier = 0;
    int filterW = 0, filterH = 0;
    bool keepDims = false;
    bool alignCorners = false, halfPixelCenters = false;
};

struct TfOperator {
    int32_t code = 0;
    std::string customCode;
    std::vector<int> inputs, outputs;
    TfOptions options;
    std::vector<uint8_t> customOptions;
};

struct TfModel {
    std::vector<TfTensor> tensors;
    std::vector<int> inputs, outputs;
    std::vector<TfOperator> operators;
};

/// Reads subgraph 0 of a .tflite file; throws FlatBufferError with a message on damaged data.
TfModel readTfModel(std::vector<uint8_t> bytes);

/// TFLite's name of a builtin operator code, or "builtin N".
std::string tfOpName(int32_t code, const std::string& customCode);

} // namespace netconv
