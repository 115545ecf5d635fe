#include "fx/nn/GlNetPrograms.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/ShaderExpander.h"
#include "fx/nn/GlNetDraws.h"

namespace fx::nn {

namespace shaders {
extern const char* const nn_common;
extern const char* const nn_input_frag;
extern const char* const nn_conv_frag;
extern const char* const nn_depthwise_frag;
extern const char* const nn_pointwise_frag;
extern const char* const nn_gate_frag;
extern const char* const nn_eltwise_frag;
extern const char* const nn_transpose_frag;
} // namespace shaders

namespace {

struct ProgramSource {
    const char* name;
    const char* const* fragment;
    const char* defines; // inserted before the shared chunk
};

// By program number: see GlNetPrograms.h.
const ProgramSource kSources[kProgramCount] = {
    {"nn_input", &shaders::nn_input_frag, ""},
    {"nn_conv", &shaders::nn_conv_frag, "#define GROUPS 4\n"},
    {"nn_depthwise", &shaders::nn_depthwise_frag, ""},
    {"nn_pointwise", &shaders::nn_pointwise_frag, ""},
    {"nn_gate", &shaders::nn_gate_frag, ""},
    {"nn_eltwise", &shaders::nn_eltwise_frag, ""},
    {"nn_transpose", &shaders::nn_transpose_frag, ""},
    {"nn_conv_wide", &shaders::nn_conv_frag, "#define GROUPS 8\n"},
};

const char* const kUniformNames[kNetUniformCount] = {
    "uInSize",     "uOutSize", "uPad", "uKernel", "uStride", "uInGroups", "uOutGroups",
    "uFirstGroup", "uHidden",  "uAct", "uAct2",   "uFlags",  "uBias",     "uBias2",
};

// The fragment with its defines, the pass codes and the net's common GLSL; empty (failing the
// compile, the reason logged) when the "nn" marker is missing or repeated.
std::string withCommonChunk(const ProgramSource& source) {
    std::string text = *source.fragment;
    const std::vector<ShaderChunk> chunks = {
        {"nn", std::string(source.defines) + netCodeDefines() + shaders::nn_common, true}};
    return expandShaderChunks(text, chunks, OtherMarkers::Refuse, source.name) ? text : "";
}

void report(const char* what, const char* name, const char* log) {
    std::fprintf(stderr, "[WemFX] %s %s failed:\n%s\n", what, name, log);
    std::fflush(stderr);
}

// Lets the driver compile on several threads when it offers to.
void allowParallelCompile() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (!ext || std::string(ext) != "GL_KHR_parallel_shader_compile") continue;
        using MaxThreads = void (*)(GLuint);
        auto fn = reinterpret_cast<MaxThreads>(lookupGlFunction("glMaxShaderCompilerThreadsKHR"));
        if (fn) fn(0xFFFFFFFFu);
        return;
    }
}

GLuint startCompile(GLenum stage, const std::string& text) {
    const GLuint shader = glCreateShader(stage);
    const GLchar* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool compiled(GLuint shader, const char* name) {
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) return true;
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    report("shader", name, log);
    return false;
}

bool linked(GLuint program, const char* name) {
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 0) return true;
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    report("link", name, log);
    return false;
}

void bindSamplersAndBlocks(GLuint program, int32_t* locations) {
    for (int u = 0; u < kNetUniformCount; ++u)
        locations[u] = glGetUniformLocation(program, kUniformNames[u]);
    const char* samplers[kUnitCount] = {"uIn", "uInGate", "uResidual", "uOutGate"};
    for (int unit = 0; unit < kUnitCount; ++unit)
        glProgramUniform1i(program, glGetUniformLocation(program, samplers[unit]), unit);
    glProgramUniform1i(program, glGetUniformLocation(program, "uPicture"), kUnitIn);
    const char* blocks[2] = {"Weights", "Weights2"};
    for (GLuint binding = 0; binding < 2; ++binding) {
        const GLuint index = glGetUniformBlockIndex(program, blocks[binding]);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
    }
}

} // namespace

bool GlNetPrograms::create() {
    release();
    allowParallelCompile();
    const GLuint vertex = startCompile(GL_VERTEX_SHADER, kFullscreenVertexShader);
    GLuint fragments[kProgramCount] = {};
    for (int p = 0; p < kProgramCount; ++p)
        fragments[p] = startCompile(GL_FRAGMENT_SHADER, withCommonChunk(kSources[p]));

    // Link everything before asking for any status: asking waits for that compile.
    for (int p = 0; p < kProgramCount; ++p) {
        ids[p] = glCreateProgram();
        glAttachShader(ids[p], vertex);
        glAttachShader(ids[p], fragments[p]);
        glLinkProgram(ids[p]);
    }
    bool ok = compiled(vertex, "nn_fullscreen");
    for (int p = 0; p < kProgramCount; ++p)
        ok = compiled(fragments[p], kSources[p].name) && ok;
    for (int p = 0; ok && p < kProgramCount; ++p)
        ok = linked(ids[p], kSources[p].name);
    for (int p = 0; p < kProgramCount; ++p) {
        glDetachShader(ids[p], vertex);
        glDetachShader(ids[p], fragments[p]);
        glDeleteShader(fragments[p]);
    }
    glDeleteShader(vertex);
    if (!ok) {
        release();
        return false;
    }

    GLint saved = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved);
    for (int p = 0; p < kProgramCount; ++p)
        bindSamplersAndBlocks(ids[p], locations[p]);
    glUseProgram(static_cast<GLuint>(saved));
    return true;
}

void GlNetPrograms::release() {
    for (uint32_t& id : ids) {
        if (id != 0) glDeleteProgram(id);
        id = 0;
    }
}

} // namespace fx::nn
