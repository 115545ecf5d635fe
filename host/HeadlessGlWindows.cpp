// Windows: a WGL OpenGL core context on a window that is never shown. WGL can
// only make a core context through wglCreateContextAttribsARB, which a legacy
// context has to be current to look up. display_ holds the window here.
#if defined(_WIN32)
#include "host/HeadlessGl.h"

#include "fx/gl/Gl.h"  // windows.h and the GL headers, set up once for the project

#include <GL/wglext.h>

namespace host {
namespace {

const char* const kWindowClass = "BlazonetHeadlessGl";

bool registerWindowClass() {
    // The static lambda registers the class once per process, and its result, failure included, is
    // returned to every later call.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        // An own device context per window: GetDC hands back the same one every time.
        windowClass.style = CS_OWNDC;
        // The default window procedure is enough because the window is never shown and handles no
        // messages of its own.
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassA(&windowClass) != 0;
    }();
    return registered;
}

HWND createHiddenWindow() {
    // Created without WS_VISIBLE and never shown; the window exists to own a device context for
    // WGL.
    return CreateWindowExA(0, kWindowClass, "Blazonet GL",
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 64, 64,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

bool setOpenGlPixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    // wglCreateContext needs a device context with an OpenGL pixel format; 32-bit RGBA with 8
    // alpha, 24 depth and 8 stencil bits is requested, and ChoosePixelFormat returns the closest
    // match.
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int index = ChoosePixelFormat(dc, &format);
    // ChoosePixelFormat gives 0 when nothing fits; a window's pixel format can be set only once.
    return index != 0 && SetPixelFormat(dc, index, &format);
}

std::string versionText(int major, int minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

/// The core context, made while a throwaway legacy context is current; null with a message.
HGLRC createCoreContext(HDC dc, int major, int minor, std::string& error) {
    // The legacy context must be current for wglGetProcAddress to return extension functions such
    // as wglCreateContextAttribsARB.
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) {
        error = "cannot create a legacy WGL context (error " + std::to_string(GetLastError()) + ")";
        if (legacy) wglDeleteContext(legacy);
        return nullptr;
    }
    // The cast goes through void* because wglGetProcAddress returns a generic PROC.
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    HGLRC core = nullptr;
    if (createContextAttribs) {
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  major,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  minor,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        // No share context is passed, so the new context shares no objects with other contexts.
        core = createContextAttribs(dc, nullptr, attributes);
    }
    // The legacy context is unbound and deleted on every path; the core context, if one was made,
    // is not current yet.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!createContextAttribs)
        error = "the WGL driver has no wglCreateContextAttribsARB";
    else if (!core)
        error = "cannot create an OpenGL " + versionText(major, minor) + " core context (error " +
                std::to_string(GetLastError()) + ")";
    return core;
}

} // namespace

HeadlessGl::~HeadlessGl() {
    destroy();
}

bool HeadlessGl::create(std::string& error, int major, int minor) {
    destroy();
    if (!registerWindowClass()) {
        error =
            "cannot register the GL window class (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    HWND window = createHiddenWindow();
    if (!window) {
        error = "cannot create the GL window (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Stored at once so destroy removes the window on every later failure path.
    display_ = window;
    // Under CS_OWNDC this device context belongs to the window for its whole life, so
    // makeCurrent's own GetDC returns the same one.
    HDC dc = GetDC(window);
    if (!dc || !setOpenGlPixelFormat(dc)) {
        error = "no OpenGL pixel format for the GL window";
        destroy();
        return false;
    }
    // createCoreContext has already written the message when it returns null.
    context_ = createCoreContext(dc, major, minor, error);
    if (!context_) {
        destroy();
        return false;
    }
    if (!makeCurrent()) {
        error = "wglMakeCurrent failed (error " + std::to_string(GetLastError()) + ")";
        destroy();
        return false;
    }
    return true;
}

bool HeadlessGl::makeCurrent() {
    return context_ &&
           wglMakeCurrent(GetDC(static_cast<HWND>(display_)), static_cast<HGLRC>(context_));
}

void HeadlessGl::destroy() {
    if (context_) {
        // Unbinds only when this context is current on the calling thread, so another current
        // context is left alone.
        if (wglGetCurrentContext() == static_cast<HGLRC>(context_))
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(static_cast<HGLRC>(context_));
    }
    // The window is destroyed after its context, and both fields are reset so repeated calls do
    // nothing.
    if (display_) DestroyWindow(static_cast<HWND>(display_));
    context_ = nullptr;
    display_ = nullptr;
}

} // namespace host
#endif
