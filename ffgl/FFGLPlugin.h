#pragma once
// Base of every plug-in object: the host-facing operations with their
// defaults. Instances are created by the plug-in information's factory.
#include "ffgl/FFGLPluginManager.h"

#include <string>

class CFFGLPlugin : public CFFGLPluginManager {
  public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override = default;

    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL() { return FF_SUCCESS; }
    virtual const char* GetParameterDisplay(unsigned index);
    virtual FFResult SetFloatParameter(unsigned index, float value);
    virtual FFResult SetTextParameter(unsigned index, const char* text);
    virtual float GetFloatParameter(unsigned index);
    virtual const char* GetTextParameter(unsigned index);
    virtual FFResult ProcessOpenGL(const ProcessOpenGLStruct* frame);
    virtual FFResult SetTime(double seconds);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(unsigned rate) { sampleRate = rate; }
    virtual FFUInt32 GetInputStatus(unsigned index);
    virtual const char* GetShortName() { return nullptr; }
    virtual FFResult Connect() { return FF_SUCCESS; }
    virtual FFResult Disconnect() { return FF_SUCCESS; }
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    /// Set by the dispatcher once Connect ran for the first frame.
    bool connected = false;

  protected:
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    double hostTime = 0.0;
    float hostBpmSeen = 120.0f;
    float hostBarPhaseSeen = 0.0f;
    std::string hostName;
    std::string hostVersion;
    unsigned sampleRate = 0;
};
