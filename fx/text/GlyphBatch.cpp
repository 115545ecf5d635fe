/*
 * Collects glyph quads as six vertices each in a CPU vector, copies them into one GL buffer and
 * draws them with a single glDrawArrays using whichever program is bound. Each frame runs clear,
 * addQuad as often as needed, upload, then draw, after create has made the vertex array once. draw
 * uses the CPU vertex count, so upload must follow the last change. kGlyphVertexShader reads the
 * three vec4 attributes laid out here.
 */
#include "fx/text/GlyphBatch.h"

#include <algorithm>
#include <cstddef>

#include "fx/gl/Gl.h"

namespace fx {

// Pixel positions divided by uViewport give 0..1, then times 2 minus 1 gives clip space; x 480 of
// width 960 lands at 0. vScreen passes the 0..1 position on.
const char* const kGlyphVertexShader = R"glsl(#version 410 core
layout(location = 0) in vec4 aPosUV;
layout(location = 1) in vec4 aA;
layout(location = 2) in vec4 aB;
uniform vec2 uViewport;  // output size in pixels
out vec2 vAtlas;
out vec2 vScreen;
out vec4 vA;
out vec4 vB;
void main() {
    vAtlas = aPosUV.zw;
    vScreen = aPosUV.xy / uViewport;
    vA = aA;
    vB = aB;
    gl_Position = vec4(vScreen * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

namespace {

// A 64 KiB floor, about 1365 vertices of 48 bytes, so capacity starts there instead of growing in
// small steps.
constexpr uint64_t kMinimumCapacity = 65536;

// Four floats per attribute with a 48-byte stride; the offset goes in as a pointer because a
// buffer is bound to GL_ARRAY_BUFFER.
void pointAttribute(GLuint location, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(GlyphVertex),
                          reinterpret_cast<const void*>(offset));
}

GlyphVertex vertexAt(GlyphCorner c, float u, float v, const std::array<float, 4>& a,
                     const std::array<float, 4>& b) {
    return {{c.x, c.y, u, v}, {a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}};
}

} // namespace

bool GlyphBatch::create() {
    // Returns early once a vertex array exists, so repeated calls make no new objects.
    if (vertexArray != 0) return true;
    GLuint names[2] = {0, 0};
    glGenVertexArrays(1, &names[0]);
    glGenBuffers(1, &names[1]);
    vertexArray = names[0];
    buffer = names[1];
    // Made outside a frame: the host's vertex array and array buffer go back after.
    GLint hostArray = 0, hostBuffer = 0;
    // The host's bindings are read before ours are bound so both can be put back.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &hostArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &hostBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    pointAttribute(0, offsetof(GlyphVertex, posUV));
    pointAttribute(1, offsetof(GlyphVertex, a));
    pointAttribute(2, offsetof(GlyphVertex, b));
    // The attribute pointers have already captured `buffer` in the vertex array, so the array
    // buffer binding, which is not vertex array state, is restored separately.
    glBindVertexArray(GLuint(hostArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(hostBuffer));
    return vertexArray != 0 && buffer != 0;
}

void GlyphBatch::release() {
    if (buffer != 0) {
        GLuint name = buffer;
        glDeleteBuffers(1, &name);
    }
    if (vertexArray != 0) {
        GLuint name = vertexArray;
        glDeleteVertexArrays(1, &name);
    }
    buffer = 0;
    vertexArray = 0;
    capacity = 0;
    vertices.clear();
}

void GlyphBatch::clear() {
    vertices.clear();
}

void GlyphBatch::addQuad(GlyphCorner c0, GlyphCorner c1, GlyphCorner c2, GlyphCorner c3,
                         float texLeft, float texBottom, float texRight, float texTop,
                         const std::array<float, 4>& a, const std::array<float, 4>& b) {
    vertices.push_back(vertexAt(c0, texLeft, texBottom, a, b));
    vertices.push_back(vertexAt(c1, texRight, texBottom, a, b));
    vertices.push_back(vertexAt(c2, texRight, texTop, a, b));
    // The second triangle repeats c0 and c2 with the same uv, forming a quad without an index
    // buffer.
    vertices.push_back(vertexAt(c0, texLeft, texBottom, a, b));
    vertices.push_back(vertexAt(c2, texRight, texTop, a, b));
    vertices.push_back(vertexAt(c3, texLeft, texTop, a, b));
}

void GlyphBatch::upload() {
    if (buffer == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const uint64_t bytes = static_cast<uint64_t>(vertices.size()) * sizeof(GlyphVertex);
    // Capacity becomes the larger of the needed bytes and 64 KiB and never shrinks; 100 quads, 600
    // vertices, 28800 bytes gives 65536.
    if (capacity < bytes) capacity = std::max(bytes, kMinimumCapacity);
    // Fresh storage every frame, so the driver never waits for last frame's draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    if (bytes > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    }
    // Leaves GL_ARRAY_BUFFER at 0, not at the host's earlier binding.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GlyphBatch::draw() const {
    // Nothing is drawn before create or when no quad was added since the last clear.
    if (vertexArray == 0 || vertices.empty()) return;
    glBindVertexArray(vertexArray);
    // The vertex array stays bound after the draw.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

} // namespace fx
