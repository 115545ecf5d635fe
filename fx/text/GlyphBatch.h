#pragma once
// Glyph quads with free corners streamed into one vertex buffer and drawn with one
// call. Plain record: destroying it frees no GL object.
#include <array>
#include <cstdint>
#include <vector>

namespace fx {

/// Twelve floats, 48 bytes: position in output pixels and atlas uv, then two free vec4s.
struct GlyphVertex {
    float posUV[4]; // aPosUV, location 0: x, y in pixels from the bottom left; u, v
    float a[4];     // aA, location 1
    float b[4];     // aB, location 2
};
static_assert(sizeof(GlyphVertex) == 48, "GlyphVertex must stay 48 bytes");

/// A corner in output pixels.
struct GlyphCorner {
    float x, y;
};

struct GlyphBatch {
    std::vector<GlyphVertex> vertices; // six per quad, rebuilt every drawing
    uint32_t vertexArray = 0;
    uint32_t buffer = 0;
    uint64_t capacity = 0; // bytes allocated for `buffer`

    /// Makes the vertex array and buffer once; true when both exist.
    bool create();
    /// Deletes the GL objects; capacity 0; vertices emptied (storage kept).
    void release();
    /// Empties `vertices`, keeping their storage.
    void clear();
    /// Appends two triangles c0-c1-c2 and c0-c2-c3: c0 left bottom, c1 right bottom,
    /// c2 right top, c3 left top. Every vertex carries `a` and `b`.
    void addQuad(GlyphCorner c0, GlyphCorner c1, GlyphCorner c2, GlyphCorner c3, float texLeft,
                 float texBottom, float texRight, float texTop, const std::array<float, 4>& a,
                 const std::array<float, 4>& b);
    /// Copies `vertices` into fresh storage of `buffer` (at least 64 KiB, growing only).
    void upload();
    /// Draws all vertices as triangles with the current program.
    void draw() const;
};

/// Vertex stage of the glyph programs: pixels to clip space; writes vAtlas, vScreen, vA, vB.
extern const char* const kGlyphVertexShader;

} // namespace fx
