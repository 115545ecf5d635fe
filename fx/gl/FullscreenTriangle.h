#pragma once
// The attribute-less full-screen draw: three vertices made from gl_VertexID
// cover the viewport, with vUV running 0..1 from the lower-left corner.

namespace fx {

/// Default vertex stage of every full-screen program; writes vUV.
extern const char* const kFullscreenVertexShader;

} // namespace fx
