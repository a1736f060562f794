/*
 * Opens an EGL display, creates a desktop OpenGL context on it and makes that current without any
 * surface. Creation runs in a fixed order: display, initialisation, API choice, config, context,
 * then binding. Display and context are stored in the object as soon as they exist, so a failure
 * at a later step can hand over to destroy() for the cleanup.
 */
#include "host/egl_context.h"

#include <cstdio>

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace fx::host {

namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    // Spaces around both the list and the name make only whole names match: EGL_KHR_no_config is
    // not found in a list that holds just EGL_KHR_no_config_context.
    const std::string all = std::string(" ") + list + " ";
    return all.find(std::string(" ") + name + " ") != std::string::npos;
}

EGLDisplay openDisplay() {
    // Asked without a display, EGL lists its client extensions, or answers null where it has no
    // such list; hasExtension then says no and the default display is used.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

EglContext::~EglContext() { destroy(); }

bool EglContext::create(std::string* error) {
    destroy();
    auto fail = [&](const char* what) {
        if (error) {
            char code[16];
            // The error code is read before destroy(), whose own EGL calls would replace it.
            std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
            *error = std::string(what) + " (EGL error " + code + ")";
        }
        destroy();
        return false;
    };
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) return fail("no EGL display");
    display_ = display;
    EGLint eglMajor = 0;
    EGLint eglMinor = 0;
    if (!eglInitialize(display, &eglMajor, &eglMinor)) return fail("eglInitialize failed");
    initialised_ = true;
    // EGL's initial API is OpenGL ES, so without this call the context attributes below would be
    // read for an ES context.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL has no desktop OpenGL");

    EGLConfig config = nullptr;
    const bool noConfig = hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
    if (!noConfig) {
        // The surface type is spelled out because EGL otherwise asks for window support, which a
        // headless display may lack.
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display, configAttribs, &config, 1, &found) || found < 1) {
            return fail("no EGL config for desktop OpenGL");
        }
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                     EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, noConfig ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT,
                                          contextAttribs);
    if (context == EGL_NO_CONTEXT) return fail("no OpenGL 4.1 core context");
    context_ = context;
    if (!makeCurrent()) return fail("eglMakeCurrent failed");
    // The driver may give a later version than the 4.1 asked for, so the real one is read back,
    // which needs the context current.
    glGetIntegerv(GL_MAJOR_VERSION, &major_);
    glGetIntegerv(GL_MINOR_VERSION, &minor_);
    return true;
}

bool EglContext::makeCurrent() {
    if (!context_) return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void EglContext::destroy() {
    auto display = static_cast<EGLDisplay>(display_);
    if (context_) {
        // EGL keeps a context alive while it is current on a thread, so it is unbound before it is
        // destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(context_));
    }
    // eglTerminate is left out on purpose: the display is shared by every context of the process,
    // and terminating it under another live context would pull that one down too.
    context_ = nullptr;
    display_ = nullptr;
    initialised_ = false;
    major_ = minor_ = 0;
}

}  // namespace fx::host
