#pragma once
// What a render target holds, read back for the stage passes' tests.
#include "fx/gl/RenderTarget.h"

#include <vector>

namespace stage {

/// Every channel of `target`, bottom row first, as floats.
std::vector<float> readRgba(const fx::RenderTarget& target);

} // namespace stage
