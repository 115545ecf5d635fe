// macOS: every core entry point is exported by the OpenGL framework.
#if defined(__APPLE__)
#include "fx/gl/GlFunctions.h"

#include <dlfcn.h>

namespace fx {
namespace {

// The framework the plug-in links, already loaded; its own exports before any other image's.
void* openGlFramework() {
    static void* const handle =
        dlopen("/System/Library/Frameworks/OpenGL.framework/OpenGL", RTLD_LAZY | RTLD_NOLOAD);
    return handle;
}

} // namespace

void* lookupGlFunction(const char* name) {
    void* framework = openGlFramework();
    void* p = framework ? dlsym(framework, name) : nullptr;
    return p ? p : dlsym(RTLD_DEFAULT, name);
}

} // namespace fx
#endif
