/*
 * Builds a program by expanding the toolkit's chunks into both sources, compiling the vertex stage
 * and then the fragment stage, linking, and deleting the shader objects. A failure at any step
 * returns 0 and is logged under a kind that tells a compile failure from a link failure. Uniform
 * locations are cached per name until the next release.
 */
#include "fx/gl/ShaderProgram.h"

#include "fx/Log.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderChunks.h"
#include "fx/gl/ShaderCompile.h"

namespace fx {

namespace {

// The program of the two sources with the toolkit's chunks in; 0 with the reason in `error`.
GLuint linkedProgram(std::string vertex, std::string fragment, LogItem& failed,
                     std::string& error) {
    // Expansion and compile errors are logged as ShaderFailed; the kind switches to LinkFailed
    // only after both stages have compiled.
    failed = LogItem::ShaderFailed;
    const std::vector<ShaderChunk> chunks = toolkitChunks();
    if (!expandShaderChunks(vertex, chunks, OtherMarkers::Refuse, error) ||
        !expandShaderChunks(fragment, chunks, OtherMarkers::Refuse, error))
        return 0;
    const GLuint vs = startCompile(GL_VERTEX_SHADER, vertex);
    if (!checkCompiled(vs, error)) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint fs = startCompile(GL_FRAGMENT_SHADER, fragment);
    if (!checkCompiled(fs, error)) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    const GLuint program = startLink(vs, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    failed = LogItem::LinkFailed;
    if (checkLinked(program, error)) return program;
    glDeleteProgram(program);
    return 0;
}

} // namespace

bool ShaderProgram::build(const char* fragment, const char* name, const char* vertex) {
    // Releasing first means a failed rebuild leaves id 0 and an empty cache, so no location from
    // the old program is served.
    release();
    error.clear();
    LogItem failed = LogItem::ShaderFailed;
    id = linkedProgram(vertex ? vertex : kFullscreenVertexShader, fragment ? fragment : "", failed,
                       error);
    if (id == 0) logItem(failed, {name ? name : "?", error});
    return id != 0;
}

void ShaderProgram::release() {
    if (id != 0) glDeleteProgram(id);
    id = 0;
    uniformCache.clear();
}

void ShaderProgram::use() const {
    glUseProgram(id);
}

int32_t ShaderProgram::uniformLocation(const char* name) {
    const auto found = uniformCache.find(name);
    if (found != uniformCache.end()) return found->second;
    // Without a program GL is not asked; -1 is cached, and the next build's release clears it.
    const int32_t location = id != 0 ? glGetUniformLocation(id, name) : -1;
    uniformCache.emplace(name, location);
    return location;
}

} // namespace fx
