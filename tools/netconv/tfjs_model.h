#pragma once
// A TensorFlow.js graph model (model.json: the node list and the weights manifest; .bin weight
// shards beside it) read into the converter's graph records, so that mapGraph converts it like
// a TFLite file: constants become float16 (or int32) tensors in TFLite's layouts, the nodes
// operators with TFLite's codes and options, and the shape arithmetic before a resize is
// folded into constants. Nodes with no TFLite counterpart become operators named after their
// TF.js op, which mapGraph refuses only if the part of the graph it takes needs them.
#include "tflite_model.h"
#include "tfjs_weights.h"

#include <array>
#include <string>

namespace netconv {

/// Operator code of a node with no TFLite counterpart (its TF.js op is the custom code).
constexpr int32_t kTfjsOnly = -1;

/// The constant per-channel arithmetic between the graph's input placeholder and its first
/// real operator, taken out of the graph: net input = placeholder value · scale + offset.
struct InputAffine {
    std::array<double, 3> scale = {1, 1, 1}, offset = {0, 0, 0};
};

struct TfjsModel {
    TfModel graph; ///< input: the tensor after the input arithmetic, float32 1×H×W×C
    InputAffine affine;
    bool byteInput = false; ///< the placeholder is int32 (pixel values 0…255)
};

/// Reads a graph model for an input of height × width pixels (the placeholder's unknown
/// dimensions). Throws TfjsError with a message naming the weight, node or shard at fault.
TfjsModel readTfjsModel(const std::string& modelJson, const ShardReader& shards, int height,
                        int width);

/// The same from a model.json file, its shards read from the same folder.
TfjsModel readTfjsModelFile(const std::string& path, int height, int width);

} // namespace netconv
