#include "effect/Blazonet.h"

namespace blazonet {

const fx::PluginDescriptor Blazonet::kDescriptor = {"wem-fx-blazonet", "Wem FX Blazonet", "1.0.1", 0};

Blazonet::Blazonet() : fx::FxPlugin(kDescriptor) { finishParameters(); }

bool Blazonet::InitEffectGL() { return true; }

void Blazonet::DeInitEffectGL() {}

void Blazonet::RenderEffect(const fx::FrameContext&) {}

} // namespace blazonet
