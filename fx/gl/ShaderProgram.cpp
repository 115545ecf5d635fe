#include "fx/gl/ShaderProgram.h"

#include "fx/Log.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderChunks.h"

namespace fx {

namespace {

constexpr GLsizei kInfoLogSize = 4096;

void reportFailure(const char* what, const char* name, const std::string& log) {
    logMessage("[WemFX] %s %s failed:\n%s\n", what, name ? name : "?", log.c_str());
}

void appendProgramLog(GLuint program, std::string& log) {
    char text[kInfoLogSize] = {};
    glGetProgramInfoLog(program, kInfoLogSize - 1, nullptr, text);
    log += text;
}

} // namespace

uint32_t compileShader(uint32_t stage, const std::string& source, std::string& log) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return 0; // nothing to read a log from
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) return shader;

    char info[kInfoLogSize] = {};
    glGetShaderInfoLog(shader, kInfoLogSize - 1, nullptr, info);
    log += info;
    glDeleteShader(shader);
    return 0;
}

bool ShaderProgram::build(const char* fragment, const char* name, const char* vertex) {
    release();
    log.clear();
    std::string vertexText = vertex ? vertex : kFullscreenVertexShader;
    std::string fragmentText = fragment ? fragment : "";
    const std::vector<ShaderChunk> chunks = toolkitChunks();
    if (!expandShaderChunks(vertexText, chunks, OtherMarkers::Refuse, name) ||
        !expandShaderChunks(fragmentText, chunks, OtherMarkers::Refuse, name)) {
        log = "include markers";
        return false;
    }

    const GLuint vs = compileShader(GL_VERTEX_SHADER, vertexText, log);
    if (vs == 0) {
        reportFailure("shader", name, log);
        return false;
    }
    const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentText, log);
    if (fs == 0) {
        glDeleteShader(vs);
        reportFailure("shader", name, log);
        return false;
    }

    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glBindFragDataLocation(id, 0, "fragColor");
    glLinkProgram(id);
    glDetachShader(id, vs);
    glDetachShader(id, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);

    GLint linked = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        appendProgramLog(id, log);
        reportFailure("link", name, log);
        glDeleteProgram(id);
        id = 0;
        return false;
    }
    return true;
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
    const int32_t location = id != 0 ? glGetUniformLocation(id, name) : -1;
    uniformCache.emplace(name, location);
    return location;
}

} // namespace fx
