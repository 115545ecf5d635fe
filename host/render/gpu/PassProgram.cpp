/*
 * Links a pass program much as linkColourProgram does, but with its own vertex shader and direct
 * GL calls. It compiles the vertex stage, then the fragment stage, then attaches, links and
 * checks. Every failure path frees what it made, returns 0 and leaves a message naming the pass in
 * `error`.
 */
#include "host/render/gpu/PassProgram.h"

#include "fx/gl/Gl.h"

#include <cstring>

namespace render {
namespace {

// gl_VertexID 0, 1 and 2 give corners (0,0), (2,0) and (0,2), mapped to (-1,-1), (3,-1) and
// (-1,3). That single triangle covers the whole clip square, so three vertices with no attribute
// buffer shade every pixel.
const char* const kVertex = R"(#version 410 core
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

uint32_t compile(GLenum stage, const char* source, const char* common, const char* pass,
                 std::string& error) {
    const GLuint shader = glCreateShader(stage);
    const bool whole = std::strncmp(source, "#version", 8) == 0;
    // GL joins the three strings in order, so the body needs no copy.
    const char* parts[] = {"#version 410 core\n", common ? common : "", source};
    if (whole)
        glShaderSource(shader, 1, &source, nullptr);
    else
        glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    // Logs longer than 1023 characters are cut short; the array starts zeroed, so it stays
    // terminated.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("the ") + pass + " pass does not compile: " + log;
    glDeleteShader(shader);
    return 0;
}

} // namespace

uint32_t linkPassProgram(const char* pass, const char* fragment, std::string& error,
                         const char* common) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex, nullptr, pass, error);
    // The fragment stage is compiled only after the vertex stage succeeds.
    const GLuint shader = vertex ? compile(GL_FRAGMENT_SHADER, fragment, common, pass, error) : 0;
    if (!shader) {
        if (vertex) glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(shader);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    glDeleteProgram(program);
    error = std::string("the ") + pass + " pass does not link";
    return 0;
}

} // namespace render
