// The full-screen triangle and the copy pass, drawn on a real context and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ffgl/gl_table.h"
#include "gl/gl_call_tally.h"
#include "gl/gl_copy_pass.h"
#include "gl/gl_fullscreen.h"
#include "gl/gl_program.h"
#include "gl/gl_texture.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_target.h"

namespace fx {
namespace {

class GlPassesTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createFullscreenVao(vao);
        std::string log;
        ASSERT_TRUE(buildProgram(copy, kCopyFragmentBody, nullptr, &log)) << log;
    }
    void TearDown() override {
        copy.release();
        deleteFullscreenVao(vao);
    }
    uint32_t vao = 0;
    GlProgram copy;
};

TEST_F(GlPassesTest, TriangleCoversTheViewportWithUvFromZeroToOne) {
    GlProgram uv;
    ASSERT_TRUE(buildProgram(uv, "in vec2 vUV; out vec4 oCol; void main() { oCol = vec4(vUV, 1.0, 1.0); }"));
    test::RenderTarget target(8, 4, GL_RGBA32F);
    target.clear(0, 0, 0, 0);
    gl.useProgram(uv.id);
    drawFullscreen(vao);
    gl.useProgram(0);
    const auto px = target.read();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const float* p = target.at(px, x, y);
            EXPECT_NEAR(p[0], (x + 0.5f) / 8.0f, 1e-5f);
            EXPECT_NEAR(p[1], (y + 0.5f) / 4.0f, 1e-5f);
            EXPECT_EQ(p[3], 1.0f);
        }
    }
    GLint boundVao = -1;
    gl.getIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    EXPECT_EQ(boundVao, 0);
    uv.release();
    // The empty vertex array is freed and forgotten; drawing with none draws nothing.
    uint32_t other = 0;
    createFullscreenVao(other);
    const uint32_t name = other;
    createFullscreenVao(other);  // already there: no new one
    EXPECT_EQ(other, name);
    deleteFullscreenVao(other);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(gl.isVertexArray(name), GL_FALSE);
    GlCallTally counter;
    drawFullscreen(0);
    EXPECT_EQ(counter.total(), 0);
}

// A 5x3 image inside a 8x4 texture (hardware size larger than the image): the copy draws exactly
// the image over a 5x3 viewport and never samples the garbage outside it.
TEST_F(GlPassesTest, CopyMapsTheUsedPartOfALargerTextureExactly) {
    const int w = 5, h = 3, hw = 8, hh = 4;
    std::vector<uint8_t> texels(4 * hw * hh, 0);
    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < hw; ++x) {
            uint8_t* t = &texels[4 * (y * hw + x)];
            if (x < w && y < h) {
                t[0] = static_cast<uint8_t>(40 * x + 7);
                t[1] = static_cast<uint8_t>(80 * y + 3);
                t[2] = static_cast<uint8_t>(11 * (x + y));
                t[3] = 255;
            } else {
                t[0] = 255; t[1] = 0; t[2] = 255; t[3] = 255;  // garbage a wrong mapping would show
            }
        }
    }
    GlTexture input;
    ASSERT_TRUE(input.create(hw, hh, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, texels.data(), GL_RGBA, GL_UNSIGNED_BYTE));
    CopySource frame;
    frame.texture = input.id;
    frame.maxUV[0] = static_cast<float>(w) / hw;
    frame.maxUV[1] = static_cast<float>(h) / hh;

    test::RenderTarget target(w, h, GL_RGBA8);
    target.clear(0, 0, 0, 0);
    copyPass(frame, copy, vao, 1.0f);
    const auto out = target.readBytes();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(out[4 * (y * w + x) + c], texels[4 * (y * hw + x) + c]) << x << "," << y << " ch " << c;
            }
        }
    }

    // Opacity 0.5 scales all four channels: half colour and half alpha (premultiplied).
    target.clear(0, 0, 0, 0);
    copyPass(frame, copy, vao, 0.5f);
    const auto half = target.readBytes();
    for (int i = 0; i < w * h; ++i) {
        const int x = i % w, y = i / w;
        for (int c = 0; c < 4; ++c) {
            const float expected = texels[4 * (y * hw + x) + c] * 0.5f;
            EXPECT_NEAR(half[4 * i + c], expected, 0.51f) << x << "," << y << " ch " << c;
        }
    }
    gl.useProgram(0);
    bindTexture(0, 0);
    input.release();
}

TEST_F(GlPassesTest, CopyWithoutInputOrProgramDrawsNothing) {
    CopySource frame;  // texture 0
    GlProgram empty;
    GlCallTally counter;
    copyPass(frame, copy, vao, 1.0f);
    frame.texture = 1;
    copyPass(frame, empty, vao, 1.0f);
    EXPECT_EQ(counter.total(), 0);
}

}  // namespace
}  // namespace fx
