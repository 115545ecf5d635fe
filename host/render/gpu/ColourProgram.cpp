/*
 * Builds a GL program from the toolkit's full-screen vertex shader and one fragment shader. A
 * refusal is reported as an error that names the pass. Shaders are deleted once the link has
 * started or been skipped.
 */
#include "host/render/gpu/ColourProgram.h"

#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderCompile.h"

#include <cstring>

namespace render {
namespace {

std::string wholeShader(const char* fragment, const char* common) {
    // A source that already starts with "#version" is used whole and `common` is ignored;
    // otherwise the version line, then `common`, then the body.
    if (std::strncmp(fragment, "#version", 8) == 0) return fragment;
    return std::string("#version 410 core\n") + (common ? common : "") + fragment;
}

} // namespace

uint32_t linkColourProgram(const char* pass, const char* fragment, std::string& error,
                           const char* common) {
    const GLuint vertex = fx::startCompile(GL_VERTEX_SHADER, fx::kFullscreenVertexShader);
    const GLuint shader = fx::startCompile(GL_FRAGMENT_SHADER, wholeShader(fragment, common));
    std::string log;
    // The && stops at the first failure, so `log` holds only the vertex log when the vertex shader
    // fails.
    const bool compiled = fx::checkCompiled(vertex, log) && fx::checkCompiled(shader, log);
    const GLuint program = compiled ? fx::startLink(vertex, shader) : 0;
    // Attached shaders live on inside the program, so deleting them here only frees them with it.
    glDeleteShader(vertex);
    glDeleteShader(shader);
    if (!compiled) {
        error = std::string("the ") + pass + " pass does not compile: " + log;
        return 0;
    }
    if (fx::checkLinked(program, log)) return program;
    glDeleteProgram(program);
    error = std::string("the ") + pass + " pass does not link";
    return 0;
}

} // namespace render
