#pragma once
// The host's offscreen framebuffer: an RGBA8 colour texture of width x height attached to a
// framebuffer object, both owned here. The host's own GL calls, on the current context; the
// owner deletes it on the same context.
#include <cstdint>
#include <string>

namespace fx::host {

class HostFramebuffer {
public:
    HostFramebuffer() = default;
    ~HostFramebuffer() { release(); }
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    // Makes the texture and the framebuffer and leaves the framebuffer bound (texture unit 0 has no
    // texture bound). False, with a message in error, when the framebuffer is incomplete.
    bool create(int width, int height, std::string* error);
    void release();

    uint32_t fbo() const { return fbo_; }
    uint32_t colour() const { return colour_; }

private:
    uint32_t fbo_ = 0;
    uint32_t colour_ = 0;
};

}  // namespace fx::host
