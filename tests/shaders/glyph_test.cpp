// Glyph shapes on a real GL context: signed distances at hand-worked points, the empty ids, the
// rigid class, and that a dot never spills out of its slot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/shaders/effect_probe.h"
#include "tests/shaders/shader_harness.h"
#include "tests/support/gl_context.h"

namespace fx::test {
namespace {

// Every case below uses a glyph half size r = 6 px in a slot of half width hx = 10 px, so
// m = min(r, hx) = 6 and the stroke half-thickness t = max(0.3 r, 0.8) = 1.8 px.
constexpr float kR = 6.0f;
constexpr float kHx = 10.0f;

struct GlyphCase {
    int id;
    float dir;  // uDir
    float qx, qy;
    float sd;    // expected signed distance, px
    float fade;  // expected fade
};

// Worked by hand from the shape formulas (t = 1.8, m = 6).
const GlyphCase kGlyphCases[] = {
    {1, 1, 0, 0, -6.0f, 1},         // bar: inside by r
    {1, 1, 13, 0, 3.0f, 1},         // 3 px beyond the slot end
    {2, 1, 0, 9, 3.0f, 1},          // capsule: straight part, 9 - r
    {2, 1, 7, 0, -3.0f, 1},         // cap: |7 - (10 - 6)| - 6
    {3, 1, 3, 4, -1.0f, 1},         // dot: 5 - 6
    {4, 1, 8, 0, 2.0f, 1},          // square of half size 6
    {5, 1, 3, 2, -1.76775f, 1},     // diamond: (5 - 7.5) * 0.7071
    {6, 1, 0, 0, 2.4f, 1},          // hollow bar centre: |-(6 - 1.8)| - 1.8
    {7, 1, 0, 4.2f, -1.8f, 1},      // ring: on the centre line of the stroke
    {8, 1, 4.5f, 3, 0.69615f, 1},   // chevron opening towards -x
    {8, -1, -4.5f, 3, 0.69615f, 1}, // flipped by uDir
    {9, 1, 9, 0, -1.2f, 1},         // arrow head near the tip at +hx
    {9, 1, -9, 0, -1.0f, 1},        // arrow shaft end
    {9, -1, -9, 0, -1.2f, 1},       // uDir -1: the head is at -hx
    {10, 1, 0, 0, -2.4f, 1},        // triangle, base at -w, tip at +w
    {10, 1, -7, 0, 0.8f, 1},        // 1 px behind the base, times 0.8
    {11, 1, 0, 5, -1.0f, 1},        // plus: vertical arm
    {12, 1, 3, 3, -1.7574f, 1},     // cross: on a diagonal arm
    {13, 1, 4, 0, -1.45f, 1},       // star: (4 - 6.9) * 0.5
    {13, 1, 4, 4, 4.55f, 1},        // (16 - 6.9) * 0.5
    {14, 1, 2, 0, 0.56f, 1},        // tick of half width 1.44
    {15, 1, 4, 5, -1.0f, 1},        // slant x = 0.8 y
    {15, 1, -4, 5, 6.02f, 1},
    {16, 1, -4, 5, -1.0f, 1},       // back slant x = -0.8 y
    {16, 1, 4, 5, 6.02f, 1},
    {17, 1, 3, 0, 0.0f, 1},         // small dot of radius 3
    {18, 1, 5, 4.32f, -1.8f, 1},    // wave crest at x = hx / 2
    {18, 1, 0, 2, -0.61362f, 1},    // at the zero crossing, slope 0.72 r pi / hx
    {19, 1, 0, -4.8f, -1.8f, 1},    // zigzag apex at y = -0.8 r
    {19, 1, 0, 0, 1.66266f, 1},
    {20, 1, 0, 6, 0.0f, 1},         // level bar stands on y = +r whatever its height
    {20, 1, 7.2f, 5.9f, 1.0f, 1},   // 1 px beyond its half width 0.62 hx
    {21, 1, 5, 4.2f, -1.8f, 1},     // castle: on the upper run
    {21, 1, 5, -4.2f, 3.2f, 1},
    {22, 1, 0, -6, 0.0f, 1},        // scallop: flat side on y = -r
    {22, 1, 0, 0, -4.0f, 1},
    {23, 1, 5, 0, -0.9f, 1},        // heartbeat base line, stroke max(0.5 t, 0.7)
    {23, 1, 5, 3, 2.1f, 1},
    {24, 1, 100, 2, -4.0f, 1},      // solid line: independent of x
    {25, 1, 0, 0, -6.0f, 0.32988f}, // comet fade 0.5^1.6 at the middle
    {25, -1, 5, 0, -5.0f, 0.10882f},// uDir -1: x = +5 is towards the tail
    {26, 1, 5, 2.4f, -1.8f, 1},     // sawtooth ramp
    {26, 1, 0, 3, 0.90457f, 1},
    {27, 1, 8, 0, 0.0f, 1},         // ellipse with half axes 8 and 6
    {27, 1, 0, 3, -3.0f, 1},
    {28, 1, 0, 2, 0.68f, 1},        // thin line of half width 1.32
    {29, 1, 3, 0, 0.64917f, 1},     // hollow diamond
    {29, 1, 5.7f, 0, -1.26f, 1},
    {30, 1, 0, 4.2f, -1.8f, 1},     // chain link stroke centre
    {30, 1, 0, 0, 2.4f, 1},
    {0, 1, 0, 0, 1e5f, 1},          // no glyph
    {31, 1, 0, 0, 1e5f, 1},
};

class GlyphShapes : public ::testing::Test {
protected:
    void SetUp() override {
        FX_REQUIRE_GL();
        std::string log;
        ASSERT_TRUE(probe.build(&log)) << log;
    }
    EffectProbe probe;
};

TEST_F(GlyphShapes, SignedDistancesAtWorkedPoints) {
    FloatTarget target(64, 32);
    ASSERT_TRUE(target.valid());
    for (const GlyphCase& c : kGlyphCases) {
        probe.setDir(c.dir);
        target.begin();
        // Pixel (32, 16) has its centre at (32.5, 16.5): put it at q.
        probe.glyphAt(c.id, kHx, kR, 0.0f, 32.5f - c.qx, 16.5f - c.qy);
        target.end();
        const Texel t = target.at(32, 16);
        const float tol = c.sd > 1e4f ? 1.0f : 2e-3f;
        EXPECT_NEAR(t.r, c.sd, tol) << "glyph " << c.id << " at (" << c.qx << ", " << c.qy << ") dir " << c.dir;
        EXPECT_NEAR(t.g, c.fade, 1e-3f) << "glyph " << c.id;
    }
    EXPECT_EQ(gl.getError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlyphShapes, EmptyIdsCoverNothing) {
    FloatTarget target(64, 32);
    for (int id : {0, 31, -1, 1000}) {
        target.begin();
        probe.glyphAt(id, kHx, kR, 0.0f, 32.0f, 16.0f);
        target.end();
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                ASSERT_EQ(target.at(x, y).a, 0.0f) << "id " << id;
            }
        }
    }
}

TEST_F(GlyphShapes, RigidClass) {
    const bool rigidIds[31] = {false, false, false, true, true, true, false, true, true, false, true,
                               true,  true,  true,  true, true, true, true,  false, false, true,
                               false, false, false, false, false, false, true, false, true, false};
    FloatTarget target(4, 4);
    for (int id = 0; id <= 30; ++id) {
        target.begin();
        probe.glyphAt(id, kHx, kR, 0.0f, 2.0f, 2.0f);
        target.end();
        EXPECT_EQ(target.at(0, 0).b, rigidIds[id] ? 1.0f : 0.0f) << "id " << id;
    }
}

TEST_F(GlyphShapes, DotsStayInsideANarrowSlot) {
    // A 4 px slot (hx 2) holding glyphs 12 px across: round shapes shrink to the slot.
    FloatTarget target(64, 32);
    const float cx = 32.0f, cy = 16.0f, hx = 2.0f;
    for (int id : {3, 4, 7, 17}) {
        target.begin();
        probe.glyphAt(id, hx, kR, 0.0f, cx, cy);
        target.end();
        float inside = 0.0f;
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const float qx = x + 0.5f - cx;
                const float cover = target.at(x, y).a;
                // Coverage ramps over half a pixel beyond the shape's edge, no further.
                if (std::fabs(qx) >= hx + 0.5f) {
                    ASSERT_EQ(cover, 0.0f) << "id " << id << " spills at x " << qx;
                }
                inside += cover;
            }
        }
        EXPECT_GT(inside, 1.0f) << "id " << id << " drew nothing";
    }
}

TEST_F(GlyphShapes, WaveRunsOneSinePeriodPerSlot) {
    // From -hx to +hx the wave runs through one full sine: crest at +hx/2, trough at -hx/2, and
    // back on the centre line at the slot end.
    FloatTarget target(64, 32);
    const float crest = 0.72f * kR;
    const float points[][3] = {{kHx / 2, crest, -1.8f}, {-kHx / 2, -crest, -1.8f}, {kHx, 0.0f, -1.8f}};
    for (const auto& p : points) {
        target.begin();
        probe.glyphAt(18, kHx, kR, 0.0f, 32.5f - p[0], 16.5f - p[1]);
        target.end();
        EXPECT_NEAR(target.at(32, 16).r, p[2], 2e-3f) << p[0] << ", " << p[1];
    }
}

}  // namespace
}  // namespace fx::test
