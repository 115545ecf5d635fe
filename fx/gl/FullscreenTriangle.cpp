/*
 * Holds one empty vertex array, made on the first create and deleted by release; both draws bind
 * it and take their positions from gl_VertexID in the vertex stage.
 */
#include "fx/gl/FullscreenTriangle.h"

#include "fx/gl/Gl.h"

namespace fx {

// Clip-space corners reach 3, so clipping trims the triangle to the viewport, where vUV spans 0 to
// 1.
const char* const kFullscreenVertexShader = R"glsl(#version 410 core
out vec2 vUV;
void main() {
    // Vertices 0, 1, 2 -> (0,0), (2,0), (0,2): one triangle over the whole viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

bool FullscreenTriangle::create() {
    if (vertexArray == 0) {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vertexArray = name;
    }
    return vertexArray != 0;
}

void FullscreenTriangle::release() {
    if (vertexArray != 0) {
        GLuint name = vertexArray;
        glDeleteVertexArrays(1, &name);
    }
    vertexArray = 0;
}

void FullscreenTriangle::draw() const {
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void FullscreenTriangle::drawQuad() const {
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace fx
