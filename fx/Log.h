#pragma once
// The plug-in's one way to report a problem: stderr always, and the host's log
// when the host handed us one.
#include "ffgl/FFGL.h"

namespace fx {

/// Formats like printf and writes the text to stderr and to the host's log callback, if set.
void logMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// Process-wide; null stops forwarding. Safe to call while other threads log.
void setLogCallback(FFLogCallback callback);

} // namespace fx
