#include "fx/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace fx {
namespace {

// Hosts set it once from their main thread while frames may already log on another.
std::atomic<FFLogCallback> gLogCallback{nullptr};

std::string formatMessage(const char* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0) return format; // a broken format still says something
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(size_t(length));
    return text;
}

} // namespace

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatMessage(format, args);
    va_end(args);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (const FFLogCallback callback = gLogCallback.load()) callback(text.c_str());
}

void setLogCallback(FFLogCallback callback) {
    gLogCallback.store(callback);
}

} // namespace fx
