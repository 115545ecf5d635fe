#pragma once
// Drives the built plug-in through plugMain on the headless context, the way a
// host does: one instance at a chosen size, parameters set by name, frames of a
// given input rendered into a host framebuffer and read back.
#include "host/HostGl.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using Rgba8 = std::array<uint8_t, 4>;

/// An RGBA8 picture, bottom row first (the GL convention).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(int w, int h, Rgba8 fill = {0, 0, 0, 0});
    Rgba8 at(int x, int y) const;
    void set(int x, int y, Rgba8 c);
    /// Fills the pixels x0 <= x < x1, y0 <= y < y1 (clipped to the picture).
    void fillRect(int x0, int y0, int x1, int y1, Rgba8 c);
};

/// A colour with components 0 to 1.
using Rgbaf = std::array<float, 4>;

/// Success when every channel of `got` lies within `tolerance` (in 1/255) of `want` * 255.
::testing::AssertionResult nearRgba(const Rgba8& got, const Rgbaf& want, int tolerance = 2);

/// The plug-in file loaded once per test process.
const host::PluginLibrary& pluginLibrary();

/// One plug-in instance with its own output framebuffer and input texture. Every
/// failure (load, instantiation, a frame, a GL state left dirty) is a gtest failure.
class EffectHarness {
  public:
    EffectHarness() = default;
    EffectHarness(const EffectHarness&) = delete;
    EffectHarness& operator=(const EffectHarness&) = delete;
    ~EffectHarness();

    /// Context, library, a width x height output cleared to (0, 0, 0, 0), an instance.
    /// `outputFormat`: the output's internal format (0: GL_RGBA8).
    bool start(int width, int height, uint32_t outputFormat = 0);
    /// State the host leaves around every call from start on (set before start).
    void setHostState(host::HostStateHook hook) { hostState_ = std::move(hook); }
    /// Parameter index for a host-visible name; -1 (and a failure) when unknown.
    int32_t parameter(const std::string& name) const;
    void set(const std::string& name, float value);
    /// Sets an option parameter to the option the plug-in names `option`.
    void setOption(const std::string& name, const std::string& option);
    void setText(const std::string& name, const std::string& text);
    void setBeatInfo(float bpm, float barPhase);
    /// Uploads the input picture; a larger hardware size pads it right and above with magenta.
    bool setInput(const Image& image, int hardwareWidth = 0, int hardwareHeight = 0);
    /// The person key alone: its matte drawn as the accent silhouette on black, with no
    /// words, beat flash or floor shadow, so the output's red is the matte.
    void showPersonKeyOnly();
    /// Processes `frames` frames of the current input; false when any call fails.
    bool render(int frames = 1);
    /// The output framebuffer as it is now.
    Image output() const;

    host::PluginInstance& instance() { return *instance_; }
    host::HostFramebuffer& framebuffer() { return output_; }

  private:
    host::HostFramebuffer output_;
    host::HostTexture input_;
    std::unique_ptr<host::PluginInstance> instance_;
    std::vector<host::ParameterInfo> parameters_;
    host::HostStateHook hostState_;
};

} // namespace testsupport
