#pragma once
// The attribute-less full-screen draw: three vertices made from gl_VertexID
// cover the viewport, with vUV running 0..1 from the lower-left corner.
#include <cstdint>

namespace fx {

/// Default vertex stage of every full-screen program; writes vUV.
extern const char* const kFullscreenVertexShader;

/// The empty vertex array the attribute-less draws need in a core context.
struct FullscreenTriangle {
    uint32_t vertexArray = 0; // 0 = none

    bool create();
    void release();
    /// The three vertices of kFullscreenVertexShader.
    void draw() const;
    /// A four-vertex triangle strip, for vertex stages that place a quad themselves.
    void drawQuad() const;
};

} // namespace fx
