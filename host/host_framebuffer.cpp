/*
 * Creates and deletes the texture and framebuffer object that the host renders into.
 */
#include "host/host_framebuffer.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace fx::host {

// Releasing first lets create be called again for a new size without leaking the old pair. On
// failure both objects stay allocated until the next create, release or destruction.
bool HostFramebuffer::create(int width, int height, std::string* error) {
    release();
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "the host framebuffer is incomplete";
        return false;
    }
    return true;
}

// Zeroing the names makes a second release harmless, and an object that was never created makes no
// GL calls here.
void HostFramebuffer::release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
    fbo_ = 0;
    colour_ = 0;
}

}  // namespace fx::host
