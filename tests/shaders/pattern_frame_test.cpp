// Rigid shapes and dashes on a real context: which shape of which side a pixel belongs to, and
// where the pixel lies in that shape's frame, checked at chosen pixels against hand-worked values.
#include <gtest/gtest.h>

#include <string>

#include "tests/shaders/band_scene.h"
#include "tests/support/gl_context.h"

namespace fx::test {
namespace {

constexpr float kNotDrawn = -1000.0f;  // clear value: no band drew the pixel

struct PatternCase {
    const char* what;
    int x, y;
    float cell;   // shape number picked on the owning side
    float qx;     // px along the side from that shape's centre
    float qy;     // px inside the line at depth 0
    float dashX;  // px along to the nearest dash (0 on a dash)
};

// One grid cell with a 20 px gap on 140 x 100: the rectangle (20, 20)-(120, 80), period 40 "Per
// Side". Bottom (100 px) has counts 0..3, right (60 px) 3..5, so one period is 100 / 3 px on the
// bottom and 30 px on the right. Shapes sit on whole pattern numbers; the bottom's range is [0, 3),
// so it owns shapes 0, 1, 2 and shape 3 (on its end corner) belongs to the right side.
TEST(PatternFrame, ShapesAndDashesOfARectanglesSides) {
    FX_REQUIRE_GL();
    BandScene scene;
    std::string log;
    ASSERT_TRUE(scene.init(patternBody(), &log)) << log;
    GeomRequest r = bandRequest(kModeGrid, 140, 100);
    r.gridCols = 1;
    r.gridRows = 1;
    r.gridGap = 20.0f;
    r.period = 40.0f;
    scene.update(r);
    ASSERT_EQ(scene.geom.primitiveCount(), 4);
    scene.draw(false, kNotDrawn);

    const float bottomPeriod = 100.0f / 3.0f;
    const PatternCase cases[] = {
        // Pixel centre 4.5 px along the bottom, 0.5 px inside: k = 0.135, on the dash of shape 0.
        {"bottom, shape 0", 24, 20, 0.0f, 4.5f, 0.5f, 0.0f},
        // 50.5 px along: k = 1.515 rounds to shape 2 (-0.485 periods); it lies in the gap between
        // the dashes ending at 1.25 and starting at 1.75, nearer the later: -0.235 periods.
        {"bottom, shape 2 and the gap", 70, 20, 2.0f, -0.485f * bottomPeriod, 0.5f, -0.235f * bottomPeriod},
        // 96.5 px along: k = 2.895 would round to 3, which is the right side's, so shape 2 it is.
        {"bottom end, shape 3 is not its own", 116, 20, 2.0f, 0.895f * bottomPeriod, 0.5f, 0.0f},
        // The right side, 4.5 px up and 0.5 px inside: k = 3 + 2 * 4.5 / 60 = 3.15, shape 3.
        {"right start, shape 3", 119, 24, 3.0f, 4.5f, 0.5f, 0.0f},
    };
    for (const PatternCase& c : cases) {
        const float* px = scene.at(c.x, c.y);
        ASSERT_NE(px[0], kNotDrawn) << c.what << ": not drawn";
        EXPECT_EQ(px[0], c.cell) << c.what << " cell";
        EXPECT_NEAR(px[1], c.qx, 2e-3f) << c.what << " x";
        EXPECT_NEAR(px[2], c.qy, 2e-3f) << c.what << " y";
        EXPECT_NEAR(px[3], c.dashX, 2e-3f) << c.what << " dash x";
    }
}

}  // namespace
}  // namespace fx::test
