#include "fx/nn/GlNet.h"

#include <algorithm>
#include <string>

#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlStateItems.h"
#include "fx/nn/GlNetWeights.h"

namespace fx::nn {

namespace {

// llvmpipe compiles a program's machine code again for every new framebuffer layout and for
// every new class of bound texture shape (power-of-two width and height or not), which on a
// machine's first use of the net took ~20 compiles at 0.1-0.5 s each. So every draw of a
// program presents the same: as many colour attachments as its widest draw writes (spare
// ones on the spill texture), every unit bound (stand-ins where nothing is read), and
// row-mean and vector textures a power of two wide.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void drainGlErrors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

// An RGBA16F array texture, bound to unit 0's 2D-array target when made.
static GLuint createArrayTexture(int w, int h, int layers, const float* data) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA16F, w, h, layers, 0, GL_RGBA, GL_FLOAT, data);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    return name;
}

// Colour attachments a draw writes: a layer per group of a map, else one.
static int writtenAttachments(const GlNet& net, const GlNetDraw& d) {
    return net.plan.layouts[d.output] == TensorLayout::Map ? d.outGroups : 1;
}

// What every draw of `program` presents: the most attachments any of them writes.
static int programAttachments(const GlNet& net, int program) {
    int most = 1;
    for (const GlNetDraw& d : net.draws)
        if (d.program == program) most = std::max(most, writtenAttachments(net, d));
    return most;
}

// Spare attachments: as large as the largest draw using them (smaller would clip it).
static GLuint createSpillTexture(GlNet& net) {
    int w = 1, h = 1, layers = 1;
    for (const GlNetDraw& d : net.draws) {
        const int spare = programAttachments(net, d.program) - writtenAttachments(net, d);
        if (spare == 0) continue;
        w = std::max(w, d.width);
        h = std::max(h, d.height);
        layers = std::max(layers, spare);
    }
    net.textureBytes += static_cast<size_t>(w) * h * layers * 8;
    return createArrayTexture(w, h, layers, nullptr);
}

static bool createTensorTextures(GlNet& net) {
    const ScopedUnpackState unpack; // the zeros come from our memory, whatever the host left
    GLint savedUnit = GL_TEXTURE0, saved2d = 0, savedArray = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved2d);
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &savedArray);

    const size_t count = net.plan.shapes.size();
    net.textures.assign(count, 0);
    std::vector<float> zeros; // the spare layers must hold numbers: zero weights meet them
    for (size_t t = 0; t < count; ++t) {
        const TensorLayout layout = net.plan.layouts[t];
        if (layout == TensorLayout::None) continue;
        const Shape s = net.plan.shapes[t];
        GLuint name = 0;
        glGenTextures(1, &name);
        net.textures[t] = name;
        const GLenum target = layout == TensorLayout::Picture ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
        glBindTexture(target, name);
        if (layout == TensorLayout::Picture) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R16F, s.w, s.h, 0, GL_RED, GL_FLOAT, nullptr);
            net.textureBytes += static_cast<size_t>(s.w) * s.h * 2;
        } else {
            const int w = layout == TensorLayout::Map ? s.w : powerOfTwoAtLeast(groupsOf(s.c));
            const int h = layout == TensorLayout::Vector ? 1 : s.h;
            const int layers = layout == TensorLayout::Map ? mapLayers(s.c) : 1;
            zeros.assign(static_cast<size_t>(w) * h * layers * 4, 0.0f);
            glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA16F, w, h, layers, 0, GL_RGBA, GL_FLOAT,
                         zeros.data());
            net.textureBytes += static_cast<size_t>(w) * h * layers * 8;
        }
        // Linear at texel centres is the half-pixel-centre resize; texelFetch ignores it.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    }
    net.spillTexture = createSpillTexture(net);
    const float zero[4] = {};
    net.unusedGate = createArrayTexture(1, 1, 1, zero);
    net.textureBytes += 8;
    glBindTexture(GL_TEXTURE_2D_ARRAY, static_cast<GLuint>(savedArray));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved2d));
    glActiveTexture(static_cast<GLenum>(savedUnit));
    return glGetError() == GL_NO_ERROR;
}

// One framebuffer per draw, its attachments the layers the draw writes.
static bool createFramebuffers(GlNet& net) {
    GLint savedDraw = 0, savedRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    bool ok = true;
    for (GlNetDraw& d : net.draws) {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        net.framebuffers.push_back(name);
        d.framebuffer = name;
        glBindFramebuffer(GL_FRAMEBUFFER, name);
        const uint32_t texture = net.textures[d.output];
        GLenum buffers[kWideGroupsPerDraw] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE,
                                              GL_NONE, GL_NONE, GL_NONE, GL_NONE};
        if (net.plan.layouts[d.output] == TensorLayout::Picture) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            buffers[0] = GL_COLOR_ATTACHMENT0;
        } else {
            // Row means and gates are one-layer textures; maps take a layer per group.
            const int written = writtenAttachments(net, d);
            for (int j = 0; j < programAttachments(net, d.program); ++j) {
                if (j < written)
                    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + j, texture, 0,
                                              d.firstGroup + j);
                else
                    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + j,
                                              net.spillTexture, 0, j - written);
                buffers[j] = GL_COLOR_ATTACHMENT0 + j;
            }
        }
        glDrawBuffers(kWideGroupsPerDraw, buffers);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            ok = false;
            break;
        }
        for (int unit = 0; unit < kUnitCount; ++unit)
            d.textures[unit] = d.reads[unit] != kNoTensor ? net.textures[d.reads[unit]] : 0;
        // Stand-ins of the same shape class: a map unit gets the draw's input map.
        const uint32_t mapStandIn = d.textures[kUnitIn] ? d.textures[kUnitIn] : net.unusedGate;
        if (!d.textures[kUnitResidual]) d.textures[kUnitResidual] = mapStandIn;
        if (!d.textures[kUnitInGate]) d.textures[kUnitInGate] = net.unusedGate;
        if (!d.textures[kUnitOutGate]) d.textures[kUnitOutGate] = net.unusedGate;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
    return ok;
}

static bool createWeightBuffer(GlNet& net, const std::vector<float>& data) {
    GLint saved = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &saved);
    GLuint name = 0;
    glGenBuffers(1, &name);
    net.weightBuffer = name;
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    net.weightBytes = data.size() * sizeof(float);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(net.weightBytes), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(saved));
    return glGetError() == GL_NO_ERROR;
}

bool GlNet::create(const NetModel& model) {
    release();
    std::string reason;
    if (!planNet(model, plan, reason)) {
        release();
        error = reason;
        return false;
    }
    GLint alignment = 16;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    LoweredNet lowered;
    lowered.weights.alignFloats = static_cast<size_t>(std::max(alignment, 16)) / sizeof(float);
    if (!lowerPlan(plan, model, lowered, reason)) {
        release();
        error = reason;
        return false;
    }
    draws = std::move(lowered.draws);
    biases = std::move(lowered.biases);
    const char* failed = nullptr;
    if (!programs.create()) {
        failed = "its programs did not build";
    } else if (!createTensorTextures(*this)) {
        failed = "could not make its tensor textures";
    } else if (!createFramebuffers(*this)) {
        failed = "a framebuffer is incomplete";
    } else if (!createWeightBuffer(*this, lowered.weights.data)) {
        failed = "could not make its weight buffer";
    } else {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vertexArray = name;
        if (glGetError() != GL_NO_ERROR) failed = "a GL error while creating";
    }
    if (failed) {
        drainGlErrors();
        release();
        drainGlErrors();
        error = failed;
        return false;
    }
    return true;
}

void GlNet::release() {
    programs.release();
    error.clear();
    for (uint32_t& name : framebuffers) {
        if (name != 0) glDeleteFramebuffers(1, &name);
    }
    for (uint32_t& name : textures) {
        if (name != 0) glDeleteTextures(1, &name);
    }
    for (uint32_t* name : {&spillTexture, &unusedGate}) {
        if (*name != 0) glDeleteTextures(1, name);
        *name = 0;
    }
    if (weightBuffer != 0) glDeleteBuffers(1, &weightBuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    framebuffers.clear();
    textures.clear();
    draws.clear();
    biases.clear();
    plan = NetPlan{};
    weightBuffer = 0;
    vertexArray = 0;
    textureBytes = 0;
    weightBytes = 0;
}

uint32_t GlNet::outputTexture() const {
    return plan.output != kNoTensor && !textures.empty() ? textures[plan.output] : 0;
}

uint32_t GlNet::tensorTexture(int tensor) const {
    if (tensor < 0 || static_cast<size_t>(tensor) >= textures.size()) return 0;
    return textures[tensor];
}

namespace {

void setUniform(const GlNet& net, const GlNetDraw& d, int uniform, int32_t at) {
    switch (uniform) {
    case uInSize:
        return glUniform2i(at, d.inSize[0], d.inSize[1]);
    case uOutSize:
        return glUniform2i(at, d.outSize[0], d.outSize[1]);
    case uPad:
        return glUniform2i(at, d.pad[0], d.pad[1]);
    case uKernel:
        return glUniform1i(at, d.kernel);
    case uStride:
        return glUniform1i(at, d.stride);
    case uInGroups:
        return glUniform1i(at, d.inGroups);
    case uOutGroups:
        return glUniform1i(at, d.outGroups);
    case uFirstGroup:
        return glUniform1i(at, d.firstGroup);
    case uHidden:
        return glUniform1i(at, d.hidden);
    case uAct:
        return glUniform1i(at, d.act);
    case uAct2:
        return glUniform1i(at, d.act2);
    case uFlags:
        return glUniform1i(at, d.flags);
    case uBias: // row means run in the gate program and have no biases
        if (d.bias >= 0)
            glUniform4fv(at, d.biasCount, &net.biases[static_cast<size_t>(d.bias) * 4]);
        return;
    case uBias2: // a gate without a second layer has none
        if (d.bias2 >= 0)
            glUniform4fv(at, d.bias2Count, &net.biases[static_cast<size_t>(d.bias2) * 4]);
        return;
    default:
        return;
    }
}

// Every uniform of the program's table; the table guarantees each is active.
void setUniforms(const GlNet& net, const GlNetDraw& d) {
    const uint32_t uses = uniformsOf(d.program);
    const int32_t* at = net.programs.locations[d.program];
    for (int u = 0; u < kNetUniformCount; ++u)
        if (uses & (1u << u)) setUniform(net, d, u, at[u]);
}

void bindInputs(fx::FrameBracket& gl, const GlNetDraw& d, uint32_t picture) {
    if (d.kind == PassKind::Input) {
        gl.bindTexture(kUnitIn, picture);
        return;
    }
    for (int unit = 0; unit < kUnitCount; ++unit)
        gl.bindTexture(unit, d.textures[unit], GL_TEXTURE_2D_ARRAY);
}

} // namespace

void GlNet::run(fx::FrameBracket& gl, uint32_t picture) {
    if (draws.empty()) return;
    gl.blendOff();
    glBindVertexArray(vertexArray);
    int current = -1;
    for (const GlNetDraw& d : draws) {
        const int program = d.program;
        if (program != current) glUseProgram(programs.ids[program]);
        current = program;
        glBindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
        glViewport(0, 0, d.width, d.height);
        bindInputs(gl, d, picture);
        if (d.weights >= 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, weightBuffer, d.weights, kBlockBytes);
        if (d.weights2 >= 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, 1, weightBuffer, d.weights2, kBlockBytes);
        setUniforms(*this, d);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
}

} // namespace fx::nn
