#pragma once
// An offscreen render target for GL tests: a framebuffer with one colour texture (RGBA8 or RGBA32F),
// bound with a matching viewport, read back as floats. Rows are in GL order: row 0 is the bottom.
#include <cstdint>
#include <vector>

namespace fx::test {

class RenderTarget {
public:
    // internalFormat: GL_RGBA8 or GL_RGBA32F.
    RenderTarget(int width, int height, int32_t internalFormat);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool complete() const { return complete_; }
    uint32_t fbo() const { return fbo_; }
    uint32_t texture() const { return texture_; }
    // Binds the framebuffer and sets the viewport to the whole target.
    void bind() const;
    // Clears to the given colour (target stays bound).
    void clear(float r, float g, float b, float a) const;
    // RGBA floats of every pixel, row by row from the bottom; RGBA8 targets give byte / 255.
    std::vector<float> read() const;
    // RGBA bytes (RGBA8 targets).
    std::vector<uint8_t> readBytes() const;
    // One pixel's RGBA from a read() result.
    const float* at(const std::vector<float>& pixels, int x, int y) const { return &pixels[4 * (y * width_ + x)]; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    int32_t format_;
    uint32_t fbo_ = 0;
    uint32_t texture_ = 0;
    bool complete_ = false;
};

}  // namespace fx::test
