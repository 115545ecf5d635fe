// Linux and other Unix: the current context's own getProcAddress (EGL when an
// EGL context is current, else GLX), falling back to the system GL library.
#if !defined(_WIN32) && !defined(__APPLE__)
#include "fx/gl/GlFunctions.h"

#include <dlfcn.h>

#include <mutex>

namespace fx {
namespace {

using GetProcFn = void* (*)(const char*);
using GetCurrentContextFn = void* (*)();

struct Loaders {
    GetProcFn eglGetProcAddress = nullptr;
    GetCurrentContextFn eglGetCurrentContext = nullptr;
    GetProcFn glXGetProcAddress = nullptr;
    void* libGL = nullptr;
};

const Loaders& loaders() {
    static Loaders l;
    static std::once_flag once;
    std::call_once(once, [] {
        // EGL only counts when the host already loaded it; we never pull it in.
        if (void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD)) {
            l.eglGetProcAddress = reinterpret_cast<GetProcFn>(dlsym(egl, "eglGetProcAddress"));
            l.eglGetCurrentContext =
                reinterpret_cast<GetCurrentContextFn>(dlsym(egl, "eglGetCurrentContext"));
        }
        l.libGL = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!l.libGL) l.libGL = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (l.libGL)
            l.glXGetProcAddress =
                reinterpret_cast<GetProcFn>(dlsym(l.libGL, "glXGetProcAddressARB"));
    });
    return l;
}

void* contextLookup(const char* name) {
    const Loaders& l = loaders();
    if (l.eglGetCurrentContext && l.eglGetProcAddress && l.eglGetCurrentContext())
        return l.eglGetProcAddress(name);
    return l.glXGetProcAddress ? l.glXGetProcAddress(name) : nullptr;
}

void* libraryLookup(const char* name) {
    const Loaders& l = loaders();
    return l.libGL ? dlsym(l.libGL, name) : nullptr;
}

} // namespace

void* lookupGlFunction(const char* name) {
    return lookupWithFallback(name, contextLookup, libraryLookup);
}

} // namespace fx
#endif
