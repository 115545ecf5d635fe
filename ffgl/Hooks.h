#pragma once
// What the dispatcher and the exports borrow from the layer above: loading GL entry points
// and the plug-in's log. That layer installs them when the library loads, so ffgl/ stands
// on nothing of ours.
#include "ffgl/FFGL.h"

namespace ffgl {

struct Hooks {
    /// Loads the GL entry points for the current context; true when every one was found.
    bool (*loadGl)() = nullptr;
    /// Hands the host's log callback (null stops forwarding) to the plug-in's log.
    void (*setLogCallback)(FFLogCallback callback) = nullptr;
};

/// Called once at start-up, before a host can reach either export.
void installHooks(const Hooks& hooks);

/// The installed hooks; members stay null until installHooks ran.
const Hooks& installedHooks();

} // namespace ffgl
