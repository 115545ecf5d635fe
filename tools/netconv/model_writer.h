#pragma once
// Writes a mapped network as our model file (format in fx/nn/NetModelFormat.h).
#include "graph_mapping.h"

#include <cstdint>
#include <vector>

namespace netconv {

/// The model file's bytes; the same network always gives the same bytes.
std::vector<uint8_t> writeModel(const MappedNet& net);

/// The same network in memory, float16 constants widened as the model reader widens them;
/// for offline use of nets whose operators the reader does not take yet (tests/nn/PoseNetOps.h).
fx::nn::NetModel toNetModel(const MappedNet& net);

} // namespace netconv
