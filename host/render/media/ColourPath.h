#pragma once
// Where video's Y'CbCr becomes RGB and back.
#include <string>

namespace render {

/// Where video's Y'CbCr becomes RGB and back: on the GPU (planes in, planes out) or in ffmpeg.
enum class ColourPath { Auto, Gpu, Ffmpeg };

/// Auto's choice: the GPU unless GL runs in software (`GL_RENDERER` names Mesa's llvmpipe,
/// softpipe or swrast, or Windows' software renderers), where ffmpeg's SIMD conversion is
/// cheaper than the passes.
bool colourOnGpu(ColourPath path, const std::string& glRenderer);

} // namespace render
