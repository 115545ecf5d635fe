#pragma once
// Run-time lookup of the GL entry points beyond OpenGL 1.1.

namespace fx {

/// Looks a GL function up by name for the current context; null when unavailable.
void* lookupGlFunction(const char* name);

/// Fills the entry-point table once: 0 when all entry points were found, 1 otherwise.
/// After a success later calls return 0 at once; after a failure they look up again.
int loadGlFunctions();

/// The stored load result: -1 before the first load, else the last result.
int glLoadResult();

/// The lookup rule of wglGetProcAddress-style loaders: the primary result unless it is
/// one of the error markers 0, 1, 2, 3 or -1, else the fallback's result (null without one).
using GlLookupFn = void* (*)(const char* name);
void* lookupWithFallback(const char* name, GlLookupFn primary, GlLookupFn fallback);

/// Tests replace the platform lookup (null restores it) and forget the last load.
void setGlLookupForTesting(GlLookupFn lookup);
void resetGlFunctionsForTesting();

} // namespace fx
