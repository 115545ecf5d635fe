#include "ffgl/Hooks.h"

namespace ffgl {
namespace {
Hooks gHooks; // written during static initialisation only, read afterwards
} // namespace

void installHooks(const Hooks& hooks) {
    gHooks = hooks;
}

const Hooks& installedHooks() {
    return gHooks;
}

} // namespace ffgl
