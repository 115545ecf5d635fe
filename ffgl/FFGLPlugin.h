#pragma once
// Base of every plug-in object: its parameter table, its inputs and the
// host-facing operations with their defaults. Instances are created by the
// plug-in information's factory.
#include "ffgl/ParameterTable.h"

class CFFGLPlugin : public ffgl::ParameterTable {
  public:
    CFFGLPlugin() = default;
    ~CFFGLPlugin() override = default;

    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL() { return FF_SUCCESS; }
    virtual FFResult ProcessOpenGL(const ProcessOpenGLStruct*) { return FF_FAIL; }
    virtual void SetBeatInfo(float, float) {}
    virtual FFUInt32 GetInputStatus(unsigned index);
    virtual const char* GetShortName() { return nullptr; }
    virtual FFResult Connect() { return FF_SUCCESS; }
    virtual FFResult Disconnect() { return FF_SUCCESS; }
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    unsigned GetMinInputs() const { return minInputs; }
    unsigned GetMaxInputs() const { return maxInputs; }
    bool GetTimeSupported() const { return timeSupported; }
    bool GetTopLeftTextureOrientationSupported() const { return topLeftSupported; }

    /// Set by the dispatcher once Connect ran for the first frame.
    bool connected = false;

  protected:
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    unsigned minInputs = 0;
    unsigned maxInputs = 0;
    bool timeSupported = false;
    bool topLeftSupported = false;
};
