#include "fx/gl/ShaderCompile.h"

#include "fx/gl/Gl.h"

namespace fx {
namespace {

constexpr GLsizei kInfoLogSize = 4096;

using GetStatus = PFNGLGETSHADERIVPROC; // glGetProgramiv has the same type
using GetInfoLog = PFNGLGETSHADERINFOLOGPROC;

// Whether `status` of a shader or program is set; else the object's info log in `error`.
bool statusSet(GLuint name, GLenum status, GetStatus getStatus, GetInfoLog getInfoLog,
               std::string& error) {
    GLint value = 0;
    getStatus(name, status, &value);
    if (value != 0) return true;
    char info[kInfoLogSize] = {};
    getInfoLog(name, kInfoLogSize - 1, nullptr, info);
    error = info;
    return false;
}

} // namespace

uint32_t startCompile(uint32_t stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return 0;
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

bool checkCompiled(uint32_t shader, std::string& error) {
    if (shader == 0) {
        error = "GL made no shader";
        return false;
    }
    return statusSet(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, error);
}

uint32_t startLink(uint32_t vertex, uint32_t fragment) {
    const GLuint program = glCreateProgram();
    for (const GLuint shader : {vertex, fragment})
        if (shader != 0) glAttachShader(program, shader);
    glBindFragDataLocation(program, 0, "fragColor");
    glLinkProgram(program); // without both stages it fails, and says so in its log
    for (const GLuint shader : {vertex, fragment})
        if (shader != 0) glDetachShader(program, shader);
    return program;
}

bool checkLinked(uint32_t program, std::string& error) {
    return statusSet(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, error);
}

} // namespace fx
