// Linux: EGL on Mesa's surfaceless platform; Windows has HeadlessGlWindows.cpp.
#if !defined(_WIN32)
#include "host/HeadlessGl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace host {

HeadlessGl::~HeadlessGl() {
    destroy();
}

bool HeadlessGl::create(std::string& error, int major, int minor) {
    // Tearing down any earlier context first lets create run again on the same object.
    destroy();
    // eglGetPlatformDisplayEXT is an extension entry point and is looked up at run time; when it
    // is missing, display stays EGL_NO_DISPLAY and the check below fails.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = "no surfaceless EGL display (is libegl-mesa0 installed?)";
        return false;
    }
    EGLint eglMajor = 0, eglMinor = 0;
    if (!eglInitialize(display, &eglMajor, &eglMinor)) {
        error = "eglInitialize failed";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL has no desktop OpenGL";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 major,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 minor,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // Made without a config and later bound with no surfaces, so drawing can only go to
    // framebuffer objects.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = "cannot create an OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                " core context (EGL error " + std::to_string(eglGetError()) + ")";
        return false;
    }
    // Stored before makeCurrent so that destroy can delete the context if binding fails.
    display_ = display;
    context_ = context;
    if (!makeCurrent()) {
        error = "eglMakeCurrent failed";
        destroy();
        return false;
    }
    return true;
}

bool HeadlessGl::makeCurrent() {
    // False without a context; no draw or read surface is bound.
    return context_ && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

void HeadlessGl::destroy() {
    if (context_) {
        // The context is released from this thread before it is deleted.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    // The display stays initialised: other contexts of the process may share it.
    context_ = nullptr;
    display_ = nullptr;
}

} // namespace host
#endif
