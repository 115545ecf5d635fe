/*
 * Implements the base class that effects derive from: it routes host parameter calls to a
 * ParameterRegistry, owns the GL lifecycle of the shared fullscreen triangle and the effect's own
 * objects, and runs each frame. ProcessOpenGL checks GL readiness and the input, measures the
 * frame's delta and beat position into a FrameContext, then calls RenderEffect between the
 * bracket's beginFrame and restore. InitGL must succeed before any frame draws, and DeInitGL
 * undoes it. A derived constructor declares its parameters through the add helpers.
 */
#include "fx/FxPlugin.h"

#include "ffgl/Hooks.h"
#include "fx/Log.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"

#include <cstdint>
#include <iterator>

namespace fx {
namespace {

// FFGL type numbers in the order of ParameterKind.
constexpr FFUInt32 kFfglTypes[] = {FF_TYPE_STANDARD, FF_TYPE_OPTION, FF_TYPE_BOOLEAN, FF_TYPE_EVENT,
                                   FF_TYPE_TEXT,     FF_TYPE_RED,    FF_TYPE_GREEN,   FF_TYPE_BLUE};
// kFfglTypes is indexed by ParameterKind, so adding a kind without its FFGL type stops the build
// here.
static_assert(std::size(kFfglTypes) == size_t(ParameterKind::ColorBlue) + 1,
              "one FFGL type per parameter kind");

// A host size as GL draws it: the GL clamps viewports to its largest, so nothing past
// that can be drawn, and sizes beyond it only overflow what is sized from them.
int32_t pixelCount(FFUInt32 size, int32_t largest) {
    // The comparison is done unsigned, so a huge host size cannot turn negative: 20000 with a
    // largest of 16384 gives 16384.
    return size > FFUInt32(largest) ? largest : int32_t(size);
}

bool loadGl() {
    // Reports success only when loadGlFunctions returns 0.
    return loadGlFunctions() == 0;
}

// The dispatcher and the exports reach GL loading and the log through these; installed
// when the library loads, before a host can call in.
struct InstallFrameHooks {
    // A namespace-scope object, so its constructor runs during the library's static
    // initialization.
    InstallFrameHooks() { ffgl::installHooks({loadGl, setLogCallback}); }
} gInstallFrameHooks;

} // namespace

FxPlugin::FxPlugin(const PluginDescriptor& descriptor) : descriptor_(descriptor) {
    // A source (type 1) takes no inputs; any other type takes exactly one.
    minInputs = maxInputs = descriptor.type == 1 ? 0 : 1;
    timeSupported = true; // accepted and ignored: frames run on the plug-in's own clock
}

// ---- parameters -----------------------------------------------------------

int32_t FxPlugin::addOne(ParameterDescriptor d, float initial, std::string text,
                         const char* group) {
    // A null group becomes the empty string, which means no heading.
    d.group = group ? group : "";
    return params.add(std::move(d), initial, std::move(text));
}

int32_t FxPlugin::addFloat(const char* name, float defaultValue, float minimum, float maximum,
                           const char* group) {
    return addOne({ParameterKind::Float, name, minimum, maximum, {}}, defaultValue, "", group);
}

int32_t FxPlugin::addColor(const char* name, float red, float green, float blue,
                           const char* group) {
    const std::string base = name;
    // A colour takes three consecutive parameters, and the red one's handle is returned: "tint"
    // adds "tint", "tint_green" and "tint_blue".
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
    // The option's range is its indices: three choices give 0 to 2; no choices give 0 to 0.
    const float last = options.empty() ? 0.0f : float(options.size() - 1);
    return addOne({ParameterKind::Option, name, 0.0f, last, options}, float(defaultIndex), "",
                  group);
}

int32_t FxPlugin::addText(const char* name, const char* defaultText, const char* group) {
    // A text parameter's float value is always 0; a null default becomes empty.
    return addOne({ParameterKind::Text, name, 0, 1, {}}, 0.0f, defaultText ? defaultText : "",
                  group);
}

bool FxPlugin::GetParamInfo(unsigned index, ffgl::ParameterInfo& info) const {
    const ParameterDescriptor* d = params.descriptor(index);
    if (!d) return false;
    // These pointers point into the registry's own strings.
    info.name = d->name.c_str();
    info.type = kFfglTypes[size_t(d->kind)];
    info.defaultValue = params.defaultValue(index);
    info.defaultText = params.defaultText(index);
    info.minimum = d->minimum;
    info.maximum = d->maximum;
    info.group = d->group.c_str();
    // Only options carry choices, so this is 0 for every other kind.
    info.elementCount = FFUInt32(d->options.size());
    return true;
}

// An option's elements are its choices, valued by their index.
bool FxPlugin::GetParamElement(unsigned index, unsigned element, const char*& name,
                               float& value) const {
    const ParameterDescriptor* d = params.descriptor(index);
    if (!d || element >= d->options.size()) return false;
    name = d->options[element].c_str();
    value = float(element);
    return true;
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
    // Records the GL's viewport limits, which pixelCount uses to clamp output sizes.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largestViewport);
    if (!fullscreen.create()) return FF_FAIL;
    // On failure the effect's partial objects and the triangle are released, and gl stays None, so
    // every frame fails.
    if (!InitEffectGL()) {
        DeInitEffectGL();
        fullscreen.release();
        return FF_FAIL;
    }
    gl = GlLife::Ready;
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult FxPlugin::DeInitGL() {
    // DeInitEffectGL runs only after a full InitGL; a failed InitGL has already cleaned up after
    // itself.
    if (gl == GlLife::Ready) DeInitEffectGL();
    fullscreen.release();
    gl = GlLife::None;
    return FF_SUCCESS;
}

void FxPlugin::SetBeatInfo(float bpm, float barPhase) {
    acceptBeatInfo(beat, bpm, barPhase);
}

// ---- frame ----------------------------------------------------------------

bool FxPlugin::describeInput(const ProcessOpenGLStruct& frame, FFGLTextureStruct& input) const {
    if (descriptor_.type == 1) {
        // A source has no input, so one with the viewport's size and handle 0 is made up; a zero
        // size becomes 1.
        const FFUInt32 w = currentViewport.width ? currentViewport.width : 1;
        const FFUInt32 h = currentViewport.height ? currentViewport.height : 1;
        input = {w, h, w, h, 0};
        return true;
    }
    // An effect needs a non-null first input with a nonzero handle and size.
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0])
        return false;
    input = *frame.inputTextures[0];
    return input.Handle != 0 && input.Width != 0 && input.Height != 0;
}

void FxPlugin::fillFrame(FrameContext& ctx, const FFGLTextureStruct& in, double delta) {
    ctx.inputTexture = in.Handle;
    // 1280 used texels in a 2048-wide texture give 0.625; a zero hardware width is treated as full
    // width.
    ctx.inputMaxU = in.HardwareWidth ? float(in.Width) / float(in.HardwareWidth) : 1.0f;
    ctx.inputMaxV = in.HardwareHeight ? float(in.Height) / float(in.HardwareHeight) : 1.0f;
    ctx.inputWidth = int32_t(in.Width);
    ctx.inputHeight = int32_t(in.Height);
    // The viewport size wins, the input size is the fallback, and both are clamped to the GL's
    // limit.
    ctx.outputWidth =
        pixelCount(currentViewport.width ? currentViewport.width : in.Width, largestViewport[0]);
    ctx.outputHeight =
        pixelCount(currentViewport.height ? currentViewport.height : in.Height, largestViewport[1]);
    ctx.deltaTime = float(delta);
    // advanceBeats mutates the beat state, so it must run exactly once per drawn frame, after the
    // delta is known.
    const BeatSample position = advanceBeats(beat, delta);
    ctx.beats = position.beats;
    ctx.beatsPerBar = position.beatsPerBar;
    ctx.bars = position.bars;
}

FFResult FxPlugin::ProcessOpenGL(const ProcessOpenGLStruct* frame) {
    FFGLTextureStruct input{};
    // Returning here, before advanceClock, leaves the clock and beat untouched on a refused frame.
    if (gl != GlLife::Ready || !frame || !describeInput(*frame, input)) return FF_FAIL;

    // A positive fixed-delta setting overrides measured time.
    const double delta = advanceClock(clock, monotonicSeconds(), fixedDeltaSetting());
    FrameContext ctx;
    fillFrame(ctx, input, delta);

    bracket.beginFrame(frame->HostFBO);
    bool drawn = true;
    try {
        // An exception from the effect reports FF_FAIL rather than escaping into the host.
        drawn = RenderEffect(ctx);
    } catch (...) {
        drawn = false; // the host's GL state is put back all the same
    }
    bracket.restore(); // the host's framebuffer, viewport and the rest as the host left them
    return drawn ? FF_SUCCESS : FF_FAIL;
}

} // namespace fx
