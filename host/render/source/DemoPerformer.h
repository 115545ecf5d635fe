#pragma once
// The built-in demo input: a dancing figure drawn procedurally, keyed in alpha
// (transparent around it), so a render needs no footage.
#include "host/render/media/Pixels.h"

namespace render {

/// Draws the figure at `seconds` into a width x height premultiplied image.
void drawDemoPerformer(Image& out, int32_t width, int32_t height, double seconds);

} // namespace render
