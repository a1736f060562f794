// The common helper block, evaluated on the GPU and compared with values worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ffgl/gl_table.h"
#include "gl/gl_fullscreen.h"
#include "gl/gl_program.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_target.h"

namespace fx {
namespace {

class CommonGlslTest : public test::GlTest {
protected:
    // Runs `expression` (a vec4) in a fragment body over a 1x1 RGBA32F target and reads it back.
    std::array<float, 4> eval(const std::string& expression) {
        GlProgram program;
        std::string log;
        const std::string body = "out vec4 oCol;\nvoid main() { oCol = " + expression + "; }\n";
        EXPECT_TRUE(buildProgram(program, body.c_str(), nullptr, &log)) << log;
        test::RenderTarget target(1, 1, GL_RGBA32F);
        target.clear(0, 0, 0, 0);
        uint32_t vao = 0;
        createFullscreenVao(vao);
        gl.useProgram(program.id);
        drawFullscreen(vao);
        gl.useProgram(0);
        const std::vector<float> px = target.read();
        deleteFullscreenVao(vao);
        program.release();
        return {px[0], px[1], px[2], px[3]};
    }
};

struct HelperCase {
    const char* expression;
    float expected[4];
};

TEST_F(CommonGlslTest, ClosedFormHelpers) {
    const HelperCase cases[] = {
        // hue 0 is red, 1/3 green, 2/3 blue; saturation 0 is grey at the value
        {"vec4(hsv2rgb(vec3(0.0, 1.0, 1.0)), 1.0)", {1, 0, 0, 1}},
        {"vec4(hsv2rgb(vec3(1.0 / 3.0, 1.0, 0.5)), 1.0)", {0, 0.5f, 0, 1}},
        {"vec4(hsv2rgb(vec3(2.0 / 3.0, 1.0, 1.0)), 1.0)", {0, 0, 1, 1}},
        {"vec4(hsv2rgb(vec3(0.25, 0.0, 0.4)), 1.0)", {0.4f, 0.4f, 0.4f, 1}},
        // luma weights sum to 1; pure green is 0.587
        {"vec4(luma(vec3(1.0)), luma(vec3(0.0, 1.0, 0.0)), luma(vec3(0.0, 0.0, 1.0)), 0.0)", {1, 0.587f, 0.114f, 0}},
        // one-pixel ramps: half at the edge, full half a pixel inside, zero half a pixel outside
        {"vec4(aastep(10.0, 10.0), aastep(10.0, 10.5), aastep(10.0, 9.5), aastep(10.0, 10.25))", {0.5f, 1, 0, 0.75f}},
        {"vec4(band(5.0, 0.0, 10.0), band(0.0, 0.0, 10.0), band(10.25, 0.0, 10.0), band(-1.0, 0.0, 10.0))",
         {1, 0.5f, 0.25f, 0}},
        // hashes of the origin are 0 (every product has a zero factor)
        {"vec4(h11(0.0), h21(vec2(0.0)), h22(vec2(0.0)))", {0, 0, 0, 0}},
    };
    for (const HelperCase& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto v = eval(c.expression);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-5f) << "channel " << i;
    }
}

TEST_F(CommonGlslTest, NoiseIsStatelessBoundedAndPeriodic) {
    const char* expr = "vec4(h11(7.3), h21(vec2(3.1, -2.7)), vnoise(vec2(4.3, 1.7)), fbm(vec2(0.37, 9.1)))";
    const auto a = eval(expr);
    const auto b = eval(expr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], b[i]);
        EXPECT_GE(a[i], 0.0f);
        EXPECT_LT(a[i], 1.0f);
    }
    // pnoise wraps its lattice columns every `per` cells; pfbm doubles both p and per per octave.
    const auto p = eval("vec4(pnoise(vec2(2.3, 5.6), 6.0), pnoise(vec2(8.3, 5.6), 6.0),"
                        " pfbm(vec2(1.25, 0.5), 4.0), pfbm(vec2(5.25, 0.5), 4.0))");
    EXPECT_NEAR(p[0], p[1], 1e-5f);
    EXPECT_NEAR(p[2], p[3], 1e-5f);
}

}  // namespace
}  // namespace fx
