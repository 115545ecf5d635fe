// The plug-in's identity towards hosts and its instance factory.
#include "effect/Blazonet.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {

// Allocates a new effect instance on each call, returns it through outInstance and always reports
// success.
FFResult createBlazonet(CFFGLPlugin** outInstance) {
    *outInstance = new blazonet::Blazonet();
    return FF_SUCCESS;
}

// A namespace-scope object, so it is constructed during static initialisation; it pairs the
// factory with the identity strings.
const CFFGLPluginInfo gPluginInfo(
    createBlazonet, "WMBN", "Wem FX Blazonet", 2, 1, 1, 0, FF_EFFECT,
    "Music-video poster cut: red/black flashing background, floor shadow, giant lyric words on "
    "the beat, performer looks.",
    "Wem FX Blazonet by Wem FX - https://wemfx.example");

} // namespace
