#pragma once
// One plug-in instance driven exactly as a host drives it: before every call
// the host framebuffer and viewport are set (and any state a test's host leaves),
// after every call the GL state is checked against what the host left.
#include "host/GlStateCheck.h"
#include "host/HostGl.h"
#include "host/PluginLibrary.h"

#include <functional>
#include <string>

namespace host {

/// Receives each GL state difference found after a call, prefixed with the call's name.
using StateErrorHandler = std::function<void(const std::string& message)>;

/// Default handler: prints the message and aborts, so no state leak goes unnoticed.
void abortOnStateError(const std::string& message);

/// GL state a host leaves before each call (`leave`) and takes away after it (`clear`).
struct HostStateHook {
    std::function<void()> leave;
    std::function<void()> clear;
};

class PluginInstance {
  public:
    PluginInstance(const PluginLibrary& library, HostFramebuffer& output,
                   StateErrorHandler onStateError = abortOnStateError);
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
    ~PluginInstance(); // deinstantiates when still alive

    /// Code 18 with the viewport (0, 0, width, height); false when the plug-in refuses.
    bool instantiate(int32_t width, int32_t height);
    /// Code 19; harmless when not instantiated.
    FFUInt32 deinstantiate();
    bool alive() const { return id_ != nullptr; }
    FFInstanceID id() const { return id_; }

    FFUInt32 setFloat(uint32_t index, float value);
    FFUInt32 setText(uint32_t index, const char* text);
    float getFloat(uint32_t index);
    std::string getText(uint32_t index);
    std::string display(uint32_t index);
    FFUInt32 setBeatInfo(float bpm, float barPhase);
    FFUInt32 setTime(double seconds);
    /// Code 23; later frames are read into a framebuffer the caller resized to match.
    FFUInt32 resize(int32_t width, int32_t height);
    /// Code 17 with one input texture (or none when input is null) and the output framebuffer.
    FFUInt32 processFrame(const HostTexture* input);
    /// Any call with the state check around it.
    FFMixed call(FFUInt32 code, FFMixed input, const char* what);
    /// From the next call on, the host leaves this state around every call (empty: none).
    void setHostState(HostStateHook hook) { hostState_ = std::move(hook); }

  private:
    void prepareHostState();
    void checkAfter(const char* what, const HostGlSnapshot& before);

    const PluginLibrary& library_;
    HostFramebuffer& output_;
    StateErrorHandler onStateError_;
    HostStateHook hostState_;
    FFInstanceID id_ = nullptr;
    FFGLViewportStruct viewport_{0, 0, 0, 0};
};

} // namespace host
