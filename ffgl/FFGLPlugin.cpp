/*
 * Default host operations: InitGL and Resize store the host's viewport, and an input index answers
 * 1 below maxInputs and FF_FAIL otherwise. InitGL accepts a null viewport and keeps the old one,
 * while Resize refuses a null viewport.
 */
#include "ffgl/FFGLPlugin.h"

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::GetInputStatus(unsigned index) {
    return index < maxInputs ? 1u : FF_FAIL;
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}
