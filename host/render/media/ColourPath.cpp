/*
 * Decides where Y'CbCr conversion runs: an explicit choice wins; otherwise a software GL renderer,
 * or an empty renderer string, sends it to ffmpeg.
 */
#include "host/render/media/ColourPath.h"

namespace render {

bool colourOnGpu(ColourPath path, const std::string& glRenderer) {
    if (path != ColourPath::Auto) return path == ColourPath::Gpu;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer",
                                 "GDI Generic", "Microsoft Basic Render"})
        if (glRenderer.find(software) != std::string::npos) return false;
    return !glRenderer.empty();
}

} // namespace render
