#include "tests/support/gl_target.h"

#include <cstddef>

#include "ffgl/gl_table.h"

namespace fx::test {

RenderTarget::RenderTarget(int width, int height, int32_t internalFormat)
    : width_(width), height_(height), format_(internalFormat) {
    gl.genTextures(1, &texture_);
    gl.bindTexture(GL_TEXTURE_2D, texture_);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const bool isFloat = internalFormat == GL_RGBA32F;
    gl.texImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE,
                  nullptr);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    gl.genFramebuffers(1, &fbo_);
    gl.bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete_ = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.viewport(0, 0, width, height);
}

RenderTarget::~RenderTarget() {
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) gl.deleteFramebuffers(1, &fbo_);
    if (texture_) gl.deleteTextures(1, &texture_);
}

void RenderTarget::bind() const {
    gl.bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl.viewport(0, 0, width_, height_);
}

void RenderTarget::clear(float r, float g, float b, float a) const {
    bind();
    gl.clearColor(r, g, b, a);
    gl.clear(GL_COLOR_BUFFER_BIT);
}

std::vector<float> RenderTarget::read() const {
    std::vector<float> pixels(static_cast<size_t>(4) * width_ * height_);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.readPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels.data());
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

std::vector<uint8_t> RenderTarget::readBytes() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(4) * width_ * height_);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.readPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

}  // namespace fx::test
