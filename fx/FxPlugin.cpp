#include "fx/FxPlugin.h"

#include "fx/gl/Gl.h"

#include <cstdint>

namespace fx {
namespace {

FFUInt32 ffglType(ParameterKind kind) {
    switch (kind) {
    case ParameterKind::Float:
        return FF_TYPE_STANDARD;
    case ParameterKind::Option:
        return FF_TYPE_OPTION;
    case ParameterKind::Bool:
        return FF_TYPE_BOOLEAN;
    case ParameterKind::Event:
        return FF_TYPE_EVENT;
    case ParameterKind::Text:
        return FF_TYPE_TEXT;
    case ParameterKind::ColorRed:
        return FF_TYPE_RED;
    case ParameterKind::ColorGreen:
        return FF_TYPE_GREEN;
    case ParameterKind::ColorBlue:
        return FF_TYPE_BLUE;
    }
    return FF_TYPE_STANDARD;
}

// A host size as GL takes it: sizes past the int range would turn negative and
// make every glViewport of the frame an error.
int32_t pixelCount(FFUInt32 size) {
    return size > FFUInt32(INT32_MAX) ? INT32_MAX : int32_t(size);
}

} // namespace

FxPlugin::FxPlugin(const PluginDescriptor& descriptor)
    : CFFGLPlugin(false), descriptor_(descriptor) {
    const unsigned inputs = descriptor.type == 1 ? 0 : 1;
    SetMinInputs(inputs);
    SetMaxInputs(inputs);
    SetTimeSupported(true);
}

// ---- parameters -----------------------------------------------------------

int32_t FxPlugin::addOne(ParameterDescriptor d, float initial, std::string text,
                         const char* group) {
    const ParameterKind kind = d.kind;
    const std::string name = d.name;
    const float lo = d.minimum, hi = d.maximum;
    const std::vector<std::string> options = d.options;
    const int32_t h = params.add(std::move(d), initial, text);
    const unsigned i = static_cast<unsigned>(h);
    switch (kind) {
    case ParameterKind::Text:
        SetParamInfo(i, name.c_str(), FF_TYPE_TEXT, text.c_str());
        break;
    case ParameterKind::Bool:
    case ParameterKind::Event:
        SetParamInfo(i, name.c_str(), ffglType(kind), initial > 0.5f);
        break;
    case ParameterKind::Option:
        SetOptionParamInfo(i, name.c_str(), unsigned(options.size()), initial);
        for (unsigned e = 0; e < options.size(); ++e)
            SetParamElementInfo(i, e, options[e].c_str(), float(e));
        break;
    default:
        SetParamInfo(i, name.c_str(), ffglType(kind), initial);
        break;
    }
    SetParamRange(i, lo, hi);
    if (group) SetParamGroup(i, group);
    return h;
}

int32_t FxPlugin::addFloat(const char* name, float defaultValue, float minimum, float maximum,
                           const char* group) {
    return addOne({ParameterKind::Float, name, minimum, maximum, {}}, defaultValue, "", group);
}

int32_t FxPlugin::addColor(const char* name, float red, float green, float blue,
                           const char* group) {
    const std::string base = name;
    const int32_t h = addOne({ParameterKind::ColorRed, base, 0, 1, {}}, red, "", group);
    addOne({ParameterKind::ColorGreen, base + "_green", 0, 1, {}}, green, "", group);
    addOne({ParameterKind::ColorBlue, base + "_blue", 0, 1, {}}, blue, "", group);
    return h;
}

int32_t FxPlugin::addBool(const char* name, bool defaultValue, const char* group) {
    return addOne({ParameterKind::Bool, name, 0, 1, {}}, defaultValue ? 1.0f : 0.0f, "", group);
}

int32_t FxPlugin::addEvent(const char* name, const char* group) {
    return addOne({ParameterKind::Event, name, 0, 1, {}}, 0.0f, "", group);
}

int32_t FxPlugin::addOption(const char* name, const std::vector<std::string>& options,
                            int32_t defaultIndex, const char* group) {
    const float last = options.empty() ? 0.0f : float(options.size() - 1);
    return addOne({ParameterKind::Option, name, 0.0f, last, options}, float(defaultIndex), "",
                  group);
}

int32_t FxPlugin::addText(const char* name, const char* defaultText, const char* group) {
    return addOne({ParameterKind::Text, name, 0, 1, {}}, 0.0f, defaultText ? defaultText : "",
                  group);
}

const char* FxPlugin::GetParameterDisplay(unsigned index) {
    return params.display(index);
}

FFResult FxPlugin::SetFloatParameter(unsigned index, float v) {
    return params.setFloat(index, v) ? FF_SUCCESS : FF_FAIL;
}

FFResult FxPlugin::SetTextParameter(unsigned index, const char* t) {
    return params.setText(index, t) ? FF_SUCCESS : FF_FAIL;
}

float FxPlugin::GetFloatParameter(unsigned index) {
    return params.getFloat(index);
}
const char* FxPlugin::GetTextParameter(unsigned index) {
    return params.getText(index);
}

// ---- lifecycle ------------------------------------------------------------

FFResult FxPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (!fullscreen.create()) return FF_FAIL;
    if (!InitEffectGL()) {
        DeInitEffectGL();
        fullscreen.release();
        return FF_FAIL;
    }
    glReady = true;
    effectReady = true;
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult FxPlugin::DeInitGL() {
    if (effectReady) DeInitEffectGL();
    effectReady = false;
    fullscreen.release();
    glReady = false;
    return FF_SUCCESS;
}

FFResult FxPlugin::SetTime(double) {
    return FF_SUCCESS;
}

void FxPlugin::SetBeatInfo(float bpm, float barPhase) {
    acceptBeatInfo(beat, bpm, barPhase);
}

// ---- frame ----------------------------------------------------------------

bool FxPlugin::describeInput(const ProcessOpenGLStruct& frame, FFGLTextureStruct& input) const {
    if (descriptor_.type == 1) {
        const FFUInt32 w = currentViewport.width ? currentViewport.width : 1;
        const FFUInt32 h = currentViewport.height ? currentViewport.height : 1;
        input = {w, h, w, h, 0};
        return true;
    }
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0])
        return false;
    input = *frame.inputTextures[0];
    return input.Handle != 0 && input.Width != 0 && input.Height != 0;
}

void FxPlugin::fillFrame(FrameContext& ctx, const FFGLTextureStruct& in, double delta) {
    ctx.inputTexture = in.Handle;
    ctx.inputMaxU = in.HardwareWidth ? float(in.Width) / float(in.HardwareWidth) : 1.0f;
    ctx.inputMaxV = in.HardwareHeight ? float(in.Height) / float(in.HardwareHeight) : 1.0f;
    ctx.inputWidth = in.Width;
    ctx.inputHeight = in.Height;
    ctx.outputWidth = pixelCount(currentViewport.width ? currentViewport.width : in.Width);
    ctx.outputHeight = pixelCount(currentViewport.height ? currentViewport.height : in.Height);
    ctx.time = clock.elapsedTime;
    ctx.deltaTime = float(delta);
    ctx.bpm = beat.hostBpm;
    ctx.frameIndex = frameCounter++;
    const BeatSample b = advanceBeats(beat, delta);
    ctx.beats = b.beats;
    ctx.barPhase = b.barPhase;
    ctx.beatEdge = b.beatEdge;
    ctx.barEdge = b.barEdge;
}

FFResult FxPlugin::ProcessOpenGL(const ProcessOpenGLStruct* frame) {
    FFGLTextureStruct input{};
    if (!glReady || !frame || !describeInput(*frame, input)) return FF_FAIL;

    const double delta = advanceClock(clock, monotonicSeconds(), fixedDeltaSetting());
    FrameContext ctx;
    fillFrame(ctx, input, delta);

    GLint viewport[4] = {0, 0, ctx.outputWidth, ctx.outputHeight};
    glGetIntegerv(GL_VIEWPORT, viewport);
    bracket.beginFrame(frame->HostFBO);
    bool drawn = true;
    try {
        RenderEffect(ctx);
    } catch (...) {
        drawn = false; // the host's GL state is put back all the same
    }
    bracket.bindHostTarget(ctx.outputWidth, ctx.outputHeight);
    bracket.restore();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return drawn ? FF_SUCCESS : FF_FAIL;
}

} // namespace fx
