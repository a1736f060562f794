#include "host/wgl_context.h"

#include <cstdlib>

namespace fx {

namespace {

// WGL_ARB_create_context and WGL_ARB_create_context_profile tokens.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kClassName[] = L"BeadrunHostWindow";

ATOM registerClass() {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc);
    }();
    return atom;
}

}  // namespace

bool wglDisplayAvailable() {
    // Wine exports wine_get_version from ntdll; real Windows always has a desktop.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return true;
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

bool WglContext::fail(const std::string& what) {
    error_ = what + " failed (error " + std::to_string(GetLastError()) + ")";
    return false;
}

bool WglContext::create(int coreMajor, int coreMinor) {
    if (!registerClass()) return fail("RegisterClassW");
    window_ = CreateWindowExW(0, kClassName, L"Beadrun", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!window_) return fail("CreateWindowExW");
    dc_ = GetDC(window_);
    if (!dc_) return fail("GetDC");
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    const int format = ChoosePixelFormat(dc_, &pfd);
    if (format == 0) return fail("ChoosePixelFormat");
    if (!SetPixelFormat(dc_, format, &pfd)) return fail("SetPixelFormat");
    context_ = wglCreateContext(dc_);
    if (!context_) return fail("wglCreateContext");
    if (!wglMakeCurrent(dc_, context_)) return fail("wglMakeCurrent");
    if (coreMajor == 0) return true;

    auto createAttribs = reinterpret_cast<CreateContextAttribsFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!createAttribs) return fail("wglGetProcAddress(wglCreateContextAttribsARB)");
    const int attribs[] = {kWglContextMajorVersion, coreMajor, kWglContextMinorVersion, coreMinor,
                           kWglContextProfileMask, kWglContextCoreProfileBit, 0};
    HGLRC core = createAttribs(dc_, nullptr, attribs);
    if (!core) return fail("wglCreateContextAttribsARB");
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context_);
    context_ = core;
    if (!wglMakeCurrent(dc_, context_)) return fail("wglMakeCurrent (core)");
    return true;
}

WglContext::~WglContext() {
    if (context_) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context_);
    }
    if (dc_) ReleaseDC(window_, dc_);
    if (window_) DestroyWindow(window_);
}

}  // namespace fx
