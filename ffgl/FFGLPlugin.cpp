#include "ffgl/FFGLPlugin.h"

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation) {
    SetTopLeftTextureOrientationSupported(supportTopLeftTextureOrientation);
}

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

const char* CFFGLPlugin::GetParameterDisplay(unsigned) {
    return nullptr;
}
FFResult CFFGLPlugin::SetFloatParameter(unsigned, float) {
    return FF_FAIL;
}
FFResult CFFGLPlugin::SetTextParameter(unsigned, const char*) {
    return FF_FAIL;
}
float CFFGLPlugin::GetFloatParameter(unsigned) {
    return 0.0f;
}
const char* CFFGLPlugin::GetTextParameter(unsigned) {
    return nullptr;
}
FFResult CFFGLPlugin::ProcessOpenGL(const ProcessOpenGLStruct*) {
    return FF_FAIL;
}

FFResult CFFGLPlugin::SetTime(double seconds) {
    hostTime = seconds;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float bpm, float barPhase) {
    hostBpmSeen = bpm;
    hostBarPhaseSeen = barPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName = name ? name : "";
    hostVersion = version ? version : "";
}

FFUInt32 CFFGLPlugin::GetInputStatus(unsigned index) {
    return index < GetMaxInputs() ? 1u : FF_FAIL;
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}
