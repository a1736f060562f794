#pragma once
// A headless OpenGL context: EGL without any surface (Mesa's surfaceless platform, llvmpipe when
// there is no GPU), core profile 4.1 or later. Rendering goes to framebuffer objects only.
#include <string>

namespace fx::host {

class EglContext {
public:
    EglContext() = default;
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Creates the context and makes it current on the calling thread. On failure answers false
    // with the reason in error (when given) and holds nothing.
    bool create(std::string* error = nullptr);
    bool makeCurrent();
    // Releases the context from the thread and destroys it.
    void destroy();
    bool valid() const { return context_ != nullptr; }
    // The GL version the context reports (0.0 before create).
    int major() const { return major_; }
    int minor() const { return minor_; }

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    bool initialised_ = false;
    int major_ = 0;
    int minor_ = 0;
};

}  // namespace fx::host
