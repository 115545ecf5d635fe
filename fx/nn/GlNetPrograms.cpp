/*
 * Builds the GL programs for the network's passes from the kSources table: each fragment gets the
 * shared GLSL chunk, and every one compiles against a single fullscreen vertex shader. All
 * compiles start, then all links start, and only then are statuses read. After that, bindTable
 * fills `locations` and points the samplers at their units, and bindBlocks ties the uniform blocks
 * to binding points 0 and 1. `ids` and `locations` are the only state create fills. If any step
 * fails, everything is released and create returns false. uniformsOf exposes each program's
 * uniform table as bits.
 */
#include "fx/nn/GlNetPrograms.h"

#include <string>
#include <vector>

#include "fx/Log.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/ShaderCompile.h"
#include "fx/gl/ShaderExpander.h"
#include "fx/gl/UniformLookup.h"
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

// Bit mask for n; the largest n used is uBias2, 13, so the shift stays within 32 bits.
constexpr uint32_t bit(int n) {
    return 1u << n;
}

// Sampler units a program reads (bits), and the Input pass's picture.
constexpr uint32_t kAllUnits =
    bit(kUnitIn) | bit(kUnitInGate) | bit(kUnitResidual) | bit(kUnitOutGate);
// The conv, depthwise and wide conv programs share this set, so all three look up the same uniform
// names.
constexpr uint32_t kConvUniforms = bit(uInSize) | bit(uPad) | bit(uKernel) | bit(uStride) |
                                   bit(uInGroups) | bit(uFirstGroup) | bit(uAct) | bit(uFlags) |
                                   bit(uBias);

// One row per program number: the fragment text and defines to build from, and the uniform and
// sampler names bindTable must find in the linked program.
struct ProgramSource {
    const char* name;
    const char* const* fragment;
    const char* defines; // inserted before the shared chunk
    uint32_t uniforms;   // its table: bits of NetUniform
    uint32_t units;      // sampler units it reads: bits of kUnit*
    bool picture;        // reads the caller's picture (uPicture) on kUnitIn
};

// By program number: see GlNetPrograms.h.
const ProgramSource kSources[kProgramCount] = {
    {"nn_input", &shaders::nn_input_frag, "", bit(uOutSize), 0, true},
    {"nn_conv", &shaders::nn_conv_frag, "#define GROUPS 4\n", kConvUniforms, kAllUnits, false},
    {"nn_depthwise", &shaders::nn_depthwise_frag, "", kConvUniforms,
     bit(kUnitIn) | bit(kUnitResidual) | bit(kUnitOutGate), false},
    {"nn_pointwise", &shaders::nn_pointwise_frag, "", bit(uInGroups) | bit(uAct) | bit(uBias),
     bit(kUnitIn), false},
    {"nn_gate", &shaders::nn_gate_frag, "",
     bit(uInSize) | bit(uHidden) | bit(uOutGroups) | bit(uAct) | bit(uAct2) | bit(uFlags) |
         bit(uBias) | bit(uBias2),
     bit(kUnitIn), false},
    {"nn_eltwise", &shaders::nn_eltwise_frag, "",
     bit(uOutSize) | bit(uInGroups) | bit(uFirstGroup) | bit(uAct) | bit(uFlags),
     bit(kUnitIn) | bit(kUnitInGate) | bit(kUnitResidual), false},
    {"nn_transpose", &shaders::nn_transpose_frag, "",
     bit(uOutSize) | bit(uInGroups) | bit(uAct) | bit(uBias), bit(kUnitIn), false},
    {"nn_conv_wide", &shaders::nn_conv_frag, "#define GROUPS 8\n", kConvUniforms, kAllUnits, false},
};

// Indexed by NetUniform, so entry u is the GLSL name looked up for bit(u); the order must follow
// the enum.
const char* const kUniformNames[kNetUniformCount] = {
    "uInSize",     "uOutSize", "uPad", "uKernel", "uStride", "uInGroups", "uOutGroups",
    "uFirstGroup", "uHidden",  "uAct", "uAct2",   "uFlags",  "uBias",     "uBias2",
};

// The fragment with its defines, the pass codes and the net's common GLSL; false with the
// reason when the "nn" marker is missing or repeated.
bool withCommonChunk(const ProgramSource& source, std::string& text, std::string& error) {
    // The fragment is copied and the "nn" chunk is filled with the defines first, then the pass
    // codes, then the shared GLSL, so a define such as GROUPS is already set when the shared text
    // is read.
    text = *source.fragment;
    const std::vector<ShaderChunk> chunks = {
        {"nn", std::string(source.defines) + netCodeDefines() + shaders::nn_common, true}};
    return expandShaderChunks(text, chunks, OtherMarkers::Refuse, error);
}

// Lets the driver compile on several threads when it offers to.
void allowParallelCompile() {
    // Walks the extension list by index; on a match it calls the entry point once, if the lookup
    // finds it, and stops.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (!ext || std::string(ext) != "GL_KHR_parallel_shader_compile") continue;
        using MaxThreads = void (*)(GLuint);
        auto fn = reinterpret_cast<MaxThreads>(lookupGlFunction("glMaxShaderCompilerThreadsKHR"));
        // Under KHR_parallel_shader_compile, 0xFFFFFFFF asks the driver to use its own maximum
        // thread count.
        if (fn) fn(0xFFFFFFFFu);
        return;
    }
}

// Checks a stage of the batch, logging its failure under `name`.
bool compiledOrSaid(GLuint shader, const char* name) {
    std::string error;
    // Reading the status waits for this shader's compile; on failure the log entry carries the
    // given name and the compiler's message.
    if (fx::checkCompiled(shader, error)) return true;
    fx::logItem(fx::LogItem::ShaderFailed, {name, error});
    return false;
}

// Looks up the program's table and points its samplers at their units.
bool bindTable(GLuint program, const ProgramSource& source, int32_t* locations) {
    // Indexed by unit number, so uIn gets unit 0 (kUnitIn), uInGate unit 1, and so on.
    const char* const samplerNames[kUnitCount] = {"uIn", "uInGate", "uResidual", "uOutGate"};
    int32_t samplers[kUnitCount] = {-1, -1, -1, -1};
    int32_t picture = -1;
    // Room for every uniform, every sampler and uPicture, the most any program can ask for;
    // `count` tracks how many rows are filled.
    fx::UniformLookup rows[kNetUniformCount + kUnitCount + 1] = {};
    size_t count = 0;
    for (int u = 0; u < kNetUniformCount; ++u) {
        // Set first, so uniforms outside this program's table read -1 in `locations`.
        locations[u] = -1;
        if (source.uniforms & bit(u)) rows[count++] = {kUniformNames[u], &locations[u]};
    }
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (source.units & bit(unit)) rows[count++] = {samplerNames[unit], &samplers[unit]};
    if (source.picture) rows[count++] = {"uPicture", &picture};
    // A false result here makes create release every program and return false.
    if (!fx::lookUpUniforms(program, source.name, rows, count)) return false;
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (source.units & bit(unit)) glProgramUniform1i(program, samplers[unit], unit);
    // The picture shares unit 0 with uIn; only nn_input asks for the picture, and it reads no
    // other unit.
    if (source.picture) glProgramUniform1i(program, picture, kUnitIn);
    return true;
}

// Binds block Weights to binding point 0 and Weights2 to point 1; a program without a block gets
// GL_INVALID_INDEX for it and is skipped.
void bindBlocks(GLuint program) {
    const char* blocks[2] = {"Weights", "Weights2"};
    for (GLuint binding = 0; binding < 2; ++binding) {
        const GLuint index = glGetUniformBlockIndex(program, blocks[binding]);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
    }
}

} // namespace

bool GlNetPrograms::create() {
    // Releasing first means a repeated create deletes the earlier programs instead of leaking
    // them.
    release();
    allowParallelCompile();
    const GLuint vertex = fx::startCompile(GL_VERTEX_SHADER, kFullscreenVertexShader);
    GLuint fragments[kProgramCount] = {};
    bool expanded[kProgramCount] = {};
    for (int p = 0; p < kProgramCount; ++p) {
        std::string text, error;
        // When expansion fails, the fragment stays 0 and the failure is logged here; its link
        // still starts, but `ok` ends false below.
        expanded[p] = withCommonChunk(kSources[p], text, error);
        if (expanded[p])
            fragments[p] = fx::startCompile(GL_FRAGMENT_SHADER, text);
        else
            fx::logItem(fx::LogItem::ShaderFailed, {kSources[p].name, error});
    }
    // Link everything before asking for any status: asking waits for that compile.
    for (int p = 0; p < kProgramCount; ++p)
        ids[p] = fx::startLink(vertex, fragments[p]);
    bool ok = compiledOrSaid(vertex, "nn_fullscreen");
    for (int p = 0; p < kProgramCount; ++p)
        ok = expanded[p] && compiledOrSaid(fragments[p], kSources[p].name) && ok;
    // Link status is read only when every compile succeeded, and the loop stops at the first
    // failed link.
    for (int p = 0; ok && p < kProgramCount; ++p) {
        std::string error;
        if (fx::checkLinked(ids[p], error)) continue;
        fx::logItem(fx::LogItem::LinkFailed, {kSources[p].name, error});
        ok = false;
    }
    // Deleting after linking is allowed: GL only flags a shader that is still attached and frees
    // it together with its program.
    for (const GLuint fragment : fragments)
        glDeleteShader(fragment); // 0 is ignored
    glDeleteShader(vertex);
    // Stops at the first program whose table lookup fails.
    for (int p = 0; ok && p < kProgramCount; ++p) {
        ok = bindTable(ids[p], kSources[p], locations[p]);
        bindBlocks(ids[p]);
    }
    // After any failure, every id is 0, so callers never hold a partly built set.
    if (!ok) release();
    return ok;
}

uint32_t uniformsOf(int program) {
    // Out-of-range numbers give an empty table; for example, uniformsOf(kProgramCount) is 0.
    return program >= 0 && program < kProgramCount ? kSources[program].uniforms : 0;
}

void GlNetPrograms::release() {
    // Zeroing each id makes a second call do nothing.
    for (uint32_t& id : ids) {
        if (id != 0) glDeleteProgram(id);
        id = 0;
    }
}

} // namespace fx::nn
