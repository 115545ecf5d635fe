#pragma once
// The lyric-poster effect.
#include "fx/FxPlugin.h"

namespace blazonet {

class Blazonet : public fx::FxPlugin {
  public:
    static const fx::PluginDescriptor kDescriptor;

    Blazonet();
    ~Blazonet() override = default;

  protected:
    bool InitEffectGL() override;
    void DeInitEffectGL() override;
    void RenderEffect(const fx::FrameContext& frame) override;
};

} // namespace blazonet
