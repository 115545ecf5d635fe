/*
 * Defines every slot as null and fills it by name through the platform lookup or a test's
 * override; gLoadResult keeps the last outcome so that a finished load is not repeated.
 */
#include "fx/gl/GlFunctions.h"

#include "fx/gl/Gl.h"

#include <cstdint>

#define FX_GL_DEFINE_SLOT(type, name) type fxgl_##name = nullptr;
FX_GL_FUNCTIONS(FX_GL_DEFINE_SLOT)
#undef FX_GL_DEFINE_SLOT

namespace fx {
namespace {

int gLoadResult = -1;
GlLookupFn gLookupOverride = nullptr;

// Returns true for null and for the four non-null markers, so lookupWithFallback treats all of
// them alike.
bool isErrorMarker(void* p) {
    const auto v = reinterpret_cast<intptr_t>(p);
    return v == 0 || v == 1 || v == 2 || v == 3 || v == -1;
}

template <typename T> bool assignSlot(T& slot, const char* name) {
    void* p = gLookupOverride ? gLookupOverride(name) : lookupGlFunction(name);
    slot = reinterpret_cast<T>(p);
    return p != nullptr;
}

} // namespace

void* lookupWithFallback(const char* name, GlLookupFn primary, GlLookupFn fallback) {
    void* p = primary ? primary(name) : nullptr;
    if (!isErrorMarker(p)) return p;
    return fallback ? fallback(name) : nullptr;
}

int loadGlFunctions() {
    if (gLoadResult == 0) return 0;
    bool all = true;
// assignSlot runs before `&& all` is checked, so every slot is still looked up after an earlier
// one has failed.
#define FX_GL_LOAD_SLOT(type, name) all = assignSlot(fxgl_##name, #name) && all;
    FX_GL_FUNCTIONS(FX_GL_LOAD_SLOT)
#undef FX_GL_LOAD_SLOT
    gLoadResult = all ? 0 : 1;
    return gLoadResult;
}

int glLoadResult() {
    return gLoadResult;
}

void setGlLookupForTesting(GlLookupFn lookup) {
    gLookupOverride = lookup;
}

void resetGlFunctionsForTesting() {
    gLoadResult = -1;
}

} // namespace fx
