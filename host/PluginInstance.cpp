/*
 * Wraps one plug-in instance so that every call goes through call. It binds the output
 * framebuffer, sets the viewport and applies the test's host state, then takes a GL state snapshot
 * and calls plugMain. After the call it compares the state to the snapshot and clears the host
 * state. Each difference goes to the error handler with the call's name in front. The typed
 * methods only pack arguments into FFMixed and the FFGL structs and unpack the result. The id
 * returned by instantiate is passed with every later call until deinstantiate clears it.
 */
#include "host/PluginInstance.h"

#include "fx/gl/Gl.h"

#include <cstdio>
#include <cstdlib>

namespace host {

void abortOnStateError(const std::string& message) {
    std::fprintf(stderr, "host: GL state not restored: %s\n", message.c_str());
    std::abort();
}

PluginInstance::PluginInstance(const PluginLibrary& library, HostFramebuffer& output,
                               StateErrorHandler onStateError)
    : library_(library), output_(output), onStateError_(std::move(onStateError)) {}

PluginInstance::~PluginInstance() {
    deinstantiate();
}

void PluginInstance::prepareHostState() {
    // Binding happens before the snapshot, so the host's framebuffer and viewport are part of the
    // state the plug-in must leave behind.
    glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
    glViewport(0, 0, output_.width, output_.height);
    if (hostState_.leave) hostState_.leave();
}

void PluginInstance::checkAfter(const char* what, const HostGlSnapshot& before) {
    for (const std::string& problem : checkGlStateAgainst(before))
        onStateError_(std::string(what) + ": " + problem);
}

FFMixed PluginInstance::call(FFUInt32 code, FFMixed input, const char* what) {
    prepareHostState();
    // Without a state of its own the host is in GL's initial state: anything else
    // found before the call is an earlier leak, and stays one.
    ExpectedGlState initial;
    initial.framebuffer = output_.framebuffer;
    initial.viewport[2] = output_.width;
    initial.viewport[3] = output_.height;
    const HostGlSnapshot before =
        hostState_.leave ? readHostGlState() : initialHostGlState(initial);
    // id_ is still null while instantiate runs.
    const FFMixed result = library_.call(code, input, id_);
    checkAfter(what, before);
    // Clear runs only after the check, so the state it removes is still in place when compared.
    if (hostState_.clear) hostState_.clear();
    return result;
}

bool PluginInstance::instantiate(int32_t width, int32_t height) {
    deinstantiate();
    viewport_ = {0, 0, FFUInt32(width), FFUInt32(height)};
    FFMixed in;
    in.PointerValue = &viewport_;
    const FFMixed r = call(FF_INSTANTIATE_GL, in, "instantiate");
    // Failure is reported either as a null pointer or as FF_FAIL in the integer view of the same
    // union.
    if (r.PointerValue == nullptr || r.UIntValue == FF_FAIL) return false;
    id_ = r.PointerValue;
    return true;
}

FFUInt32 PluginInstance::deinstantiate() {
    if (!id_) return FF_SUCCESS;
    FFMixed in;
    in.PointerValue = nullptr;
    const FFUInt32 r = call(FF_DEINSTANTIATE_GL, in, "deinstantiate").UIntValue;
    // id_ is cleared whatever the plug-in returns, so the instance counts as gone even on failure.
    id_ = nullptr;
    return r;
}

FFUInt32 PluginInstance::setFloat(uint32_t index, float value) {
    SetParameterStruct s{index, {}};
    // PointerValue is zeroed first, so the bytes of the pointer-sized union beyond UIntValue are
    // zero too.
    s.NewParameterValue.PointerValue = nullptr;
    // A float parameter travels as its bit pattern in UIntValue.
    s.NewParameterValue.UIntValue = ffFloatBits(value);
    FFMixed in;
    in.PointerValue = &s;
    return call(FF_SET_PARAMETER, in, "set parameter").UIntValue;
}

FFUInt32 PluginInstance::setText(uint32_t index, const char* text) {
    SetParameterStruct s{index, {}};
    // The cast drops const only to fit the struct's pointer member.
    s.NewParameterValue.PointerValue = const_cast<char*>(text);
    FFMixed in;
    in.PointerValue = &s;
    return call(FF_SET_PARAMETER, in, "set text parameter").UIntValue;
}

float PluginInstance::getFloat(uint32_t index) {
    FFMixed in;
    in.PointerValue = nullptr;
    in.UIntValue = index;
    return ffBitsFloat(call(FF_GET_PARAMETER, in, "get parameter").UIntValue);
}

std::string PluginInstance::getText(uint32_t index) {
    FFMixed in;
    in.PointerValue = nullptr;
    in.UIntValue = index;
    const FFMixed r = call(FF_GET_PARAMETER, in, "get text parameter");
    const char* text = static_cast<const char*>(r.PointerValue);
    // A null pointer or FF_FAIL gives an empty string.
    return text && r.UIntValue != FF_FAIL ? text : "";
}

std::string PluginInstance::display(uint32_t index) {
    FFMixed in;
    in.PointerValue = nullptr;
    in.UIntValue = index;
    const char* text =
        static_cast<const char*>(call(FF_GET_PARAMETER_DISPLAY, in, "display").PointerValue);
    // A null display string gives an empty string.
    return text ? text : "";
}

FFUInt32 PluginInstance::setBeatInfo(float bpm, float barPhase) {
    SetBeatinfoStruct s{bpm, barPhase};
    FFMixed in;
    in.PointerValue = &s;
    return call(FF_SET_BEAT_INFO, in, "set beat info").UIntValue;
}

FFUInt32 PluginInstance::setTime(double seconds) {
    FFMixed in;
    // seconds lives in this call's frame, so the pointer is valid only during the call.
    in.PointerValue = &seconds;
    return call(FF_SET_TIME, in, "set time").UIntValue;
}

FFUInt32 PluginInstance::resize(int32_t width, int32_t height) {
    // viewport_ is a member so the struct outlives the call; the output framebuffer is not resized
    // here.
    viewport_ = {0, 0, FFUInt32(width), FFUInt32(height)};
    FFMixed in;
    in.PointerValue = &viewport_;
    return call(FF_RESIZE, in, "resize").UIntValue;
}

FFUInt32 PluginInstance::processFrame(const HostTexture* input) {
    FFGLTextureStruct texture{};
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct frame{0, nullptr, output_.framebuffer};
    // Without an input the frame sends zero textures and a null list. A 300x200 image in a 512x256
    // allocation is sent as 300, 200, 512, 256 and its GL name.
    if (input) {
        texture = {FFUInt32(input->width), FFUInt32(input->height), FFUInt32(input->hardwareWidth),
                   FFUInt32(input->hardwareHeight), input->id};
        frame.numInputTextures = 1;
        frame.inputTextures = inputs;
    }
    FFMixed in;
    in.PointerValue = &frame;
    return call(FF_PROCESS_OPENGL, in, "process frame").UIntValue;
}

} // namespace host
