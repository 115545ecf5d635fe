// macOS: every core entry point is exported by the OpenGL framework.
#if defined(__APPLE__)
#include "fx/gl/GlFunctions.h"

#include <dlfcn.h>

namespace fx {

void* lookupGlFunction(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}

} // namespace fx
#endif
