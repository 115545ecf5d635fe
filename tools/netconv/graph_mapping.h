#pragma once
// Maps a TFLite segmentation graph onto our operator list, refusing anything the
// runtime does not implement exactly (other operators, fused activations, dilation, ...).
#include "tflite_model.h"

#include "fx/nn/NetModel.h"

#include <map>
#include <stdexcept>

namespace netconv {

struct ConvertError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One of our operators with its weights kept as the source's float16 bits.
struct MappedOp {
    fx::nn::NetOp op; ///< op.weights and op.bias stay empty
    std::vector<uint16_t> weights, bias;
};

struct MappedNet {
    fx::nn::Shape input;
    std::vector<MappedOp> ops;
    int output = fx::nn::kNoTensor;
    std::map<std::string, int> kept; ///< MapOptions::keep's tensors → our tensor ids
};

/// Which part of a graph to take.
struct MapOptions {
    /// Name of the output tensor to convert (with only the operators it depends on); empty:
    /// the graph's only output.
    std::string output;
    /// Append a logistic to that output (for graphs that end in logits).
    bool logistic = false;
    /// More tensors to compute (with what they depend on), found in MappedNet::kept.
    std::vector<std::string> keep;
};

/// Throws ConvertError naming the TFLite operator when the graph is not one we run.
MappedNet mapGraph(const TfModel& model, const MapOptions& options = {});

} // namespace netconv
