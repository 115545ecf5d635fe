#pragma once
// GL states real hosts leave around a plug-in's calls, each with the call that leaves it
// and the call that takes it away, for tests that run the plug-in under each (a
// PluginInstance's HostStateHook). The plug-in must draw the same pixels under every one
// and leave each as the host left it.
#include <cstddef>

namespace host {

struct HostState {
    const char* name;
    void (*leave)();
    void (*clear)();
    bool srgbOutput = false; // the host framebuffer stores sRGB (GL_SRGB8_ALPHA8)
};

/// The states that changed pixels or state before the frame bracket owned them, then
/// those that never did (unpack alignment 8 onward).
extern const HostState kHostStates[];
extern const size_t kHostStateCount;

} // namespace host
