#pragma once
// Writes a mapped network as our model file (format in fx/nn/NetModelFormat.h).
#include "graph_mapping.h"

#include <cstdint>
#include <vector>

namespace netconv {

/// The model file's bytes; the same network always gives the same bytes.
std::vector<uint8_t> writeModel(const MappedNet& net);

} // namespace netconv
