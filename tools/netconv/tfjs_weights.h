#pragma once
// The weights of a TensorFlow.js graph model: the manifest's entries read from their shards
// into constants of the converter's records (float16 whatever the stored form, or int32).
#include "tflite_model.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace netconv {

struct TfjsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Returns the bytes of the weight shard at `path` (as written in the manifest); throws
/// std::runtime_error when it cannot.
using ShardReader = std::function<std::vector<uint8_t>(const std::string& path)>;

/// A constant from the weights manifest, in the record's type (float16 or int32).
struct Constant {
    std::vector<int> shape;
    int type = kTfFloat16;
    std::vector<uint8_t> data;
};

/// Every entry of `manifest`, each group's shards read and concatenated in order; float32,
/// float16 and uint8/uint16 (value = stored · scale + min) become float16. Throws TfjsError
/// naming the weight or shard at fault.
std::map<std::string, Constant> readWeights(const nlohmann::json& manifest,
                                            const ShardReader& shards);

/// Nearest float16 (ties to even), and back.
uint16_t toHalf(float f);
double fromHalf(uint16_t h);

size_t elementCount(const std::vector<int>& shape);

} // namespace netconv
