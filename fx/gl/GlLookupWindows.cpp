// Windows: wglGetProcAddress, falling back to opengl32.dll for the OpenGL 1.1
// names, which wglGetProcAddress does not resolve.
#if defined(_WIN32)
#include "fx/gl/GlFunctions.h"

#include "fx/gl/Gl.h"

#include <mutex>

namespace fx {
namespace {

HMODULE openGl32() {
    static HMODULE module = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { module = LoadLibraryA("opengl32.dll"); });
    return module;
}

void* wglLookup(const char* name) {
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

void* openGl32Lookup(const char* name) {
    HMODULE module = openGl32();
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

} // namespace

void* lookupGlFunction(const char* name) {
    return lookupWithFallback(name, wglLookup, openGl32Lookup);
}

} // namespace fx
#endif
