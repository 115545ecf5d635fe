#pragma once
// The frame every effect of the family stands on: parameters, the frame
// clock and beat, the GL bracket around each frame, and three hooks.
#include "ffgl/FFGLPlugin.h"
#include "fx/clock/FrameClock.h"
#include "fx/FrameContext.h"
#include "fx/ParameterRegistry.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"

#include <string>
#include <vector>

namespace fx {

struct PluginDescriptor {
    const char* identifier;
    const char* displayName;
    const char* version;
    int32_t type; // 0 effect (one input), 1 source (no input)
};

class FxPlugin : public CFFGLPlugin {
  public:
    explicit FxPlugin(const PluginDescriptor& descriptor);
    ~FxPlugin() override = default;

    unsigned GetNumParams() const override { return unsigned(params.count()); }
    bool GetParamInfo(unsigned index, ffgl::ParameterInfo& info) const override;
    bool GetParamElement(unsigned index, unsigned element, const char*& name,
                         float& value) const override;
    const char* GetParameterDisplay(unsigned index) override;
    FFResult SetFloatParameter(unsigned index, float value) override;
    FFResult SetTextParameter(unsigned index, const char* text) override;
    float GetFloatParameter(unsigned index) override;
    const char* GetTextParameter(unsigned index) override;

    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    FFResult ProcessOpenGL(const ProcessOpenGLStruct* frame) override;
    void SetBeatInfo(float bpm, float barPhase) override;

  protected:
    /// True when every GL resource of the effect was made.
    virtual bool InitEffectGL() = 0;
    /// Releases whatever exists; must accept a partial InitEffectGL.
    virtual void DeInitEffectGL() = 0;
    /// Draws one frame into the framebuffer bound on entry; false when it could not (the
    /// host is told FF_FAIL).
    virtual bool RenderEffect(const FrameContext& frame) = 0;

    // Declaring parameters (constructor only); each returns the first handle it adds.
    int32_t addFloat(const char* name, float defaultValue, float minimum, float maximum,
                     const char* group = nullptr);
    int32_t addColor(const char* name, float red, float green, float blue,
                     const char* group = nullptr);
    int32_t addBool(const char* name, bool defaultValue, const char* group = nullptr);
    int32_t addEvent(const char* name, const char* group = nullptr);
    int32_t addOption(const char* name, const std::vector<std::string>& options,
                      int32_t defaultIndex, const char* group = nullptr);
    int32_t addText(const char* name, const char* defaultText, const char* group = nullptr);
    void finishParameters() { params.finish(); }

    // Reading parameters by handle.
    float value(int32_t handle) const { return params.value(handle); }
    const std::string& text(int32_t handle) const { return params.text(handle); }
    uint64_t textRevision(int32_t handle) const { return params.textRevision(handle); }
    bool consumeEvent(int32_t handle) { return params.consumeEvent(handle); }

    ParameterRegistry params;
    FrameBracket bracket;          // the frame's GL bookkeeping and blend state
    FullscreenTriangle fullscreen; // the attribute-less draw every pass uses
    /// Whether InitGL made the frame's and the effect's GL objects (DeInitGL releases both).
    enum class GlLife : uint8_t { None, Ready };
    GlLife gl = GlLife::None;
    int32_t largestViewport[2] = {INT32_MAX, INT32_MAX}; // GL_MAX_VIEWPORT_DIMS
    ClockState clock;
    BeatState beat;

  private:
    int32_t addOne(ParameterDescriptor d, float initial, std::string text, const char* group);
    bool describeInput(const ProcessOpenGLStruct& frame, FFGLTextureStruct& input) const;
    void fillFrame(FrameContext& ctx, const FFGLTextureStruct& input, double delta);

    PluginDescriptor descriptor_;
};

} // namespace fx
