#pragma once
// Expands a sparse TFLite constant (SparsityParameters: traversal order, block map, dense or
// CSR dimensions) into its dense bytes, row-major over the tensor's shape, zeros elsewhere.
#include "tflite_model.h"

#include <cstdint>
#include <vector>

namespace netconv {

/// The dense contents of `t` with `elementBytes` per value; throws std::runtime_error on an
/// inconsistent layout (an index past its dimension, short data).
std::vector<uint8_t> densify(const TfTensor& t, size_t elementBytes);

} // namespace netconv
