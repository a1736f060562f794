#pragma once
// The Windows counterpart of EglContext: a hidden window with an OpenGL context made current on
// the calling thread, as a Windows host makes one: a legacy context from the window's pixel format,
// replaced by a core-profile context of a given version through WGL_ARB_create_context. Rendering
// goes to framebuffer objects only. Under Wine this needs an X display (Xvfb).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace fx {

class WglContext {
public:
    WglContext() = default;
    ~WglContext();
    WglContext(const WglContext&) = delete;
    WglContext& operator=(const WglContext&) = delete;

    // coreMajor 0: the legacy context only. Otherwise a core profile of at least that version
    // replaces it. False with a reason in error() when any step fails.
    bool create(int coreMajor = 0, int coreMinor = 0);
    const std::string& error() const { return error_; }
    HDC dc() const { return dc_; }

private:
    bool fail(const std::string& what);
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    std::string error_;
};

// True when a window can be expected: always on Windows; under Wine, when DISPLAY is set for its
// X11 driver.
bool wglDisplayAvailable();

}  // namespace fx
