// The edge record on a real context: a test body writes (d, k, side, unit) of the band that owns
// each pixel; values at chosen pixels are checked against the distance, mitre, arc and pattern
// formulas worked out on the CPU. Pixel (x, y) is shaded at its centre p = (x + 0.5, y + 0.5).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/shaders/band_scene.h"
#include "tests/support/gl_context.h"

namespace fx::test {
namespace {

constexpr float kNotDrawn = -1000.0f;  // clear value: no band drew the pixel
constexpr float kPi = 3.14159265f;

struct RecordCase {
    const char* what;
    int x, y;
    float d, k, side;
};

class EdgeRecord : public ::testing::Test {
protected:
    void SetUp() override {
        FX_REQUIRE_GL();
        std::string log;
        ASSERT_TRUE(scene.init(edgeRecordBody(), &log)) << log;
    }
    void expectCase(const RecordCase& c, float unit = 0.0f) {
        const float* px = scene.at(c.x, c.y);
        ASSERT_NE(px[0], kNotDrawn) << c.what << ": not drawn";
        EXPECT_NEAR(px[0], c.d, 2e-3f) << c.what << " d";
        EXPECT_NEAR(px[1], c.k, 2e-4f) << c.what << " k";
        EXPECT_EQ(px[2], c.side) << c.what << " side";
        EXPECT_EQ(px[3], unit) << c.what << " unit";
    }
    BandScene scene;
};

// One grid cell with a 20 px gap on 240 x 140: the rectangle (20, 20)-(220, 120). Its ring starts
// at the bottom-left corner: bottom (side 0), right, top, left. Period 20 "Per Side": counts 10, 5,
// 10, 5 (N = 30); counts at start 0, 10, 15, 25.
TEST_F(EdgeRecord, RectangleSidesCornerWedgesAndSeam) {
    GeomRequest r = bandRequest(kModeGrid, 240, 140);
    r.gridCols = 1;
    r.gridRows = 1;
    r.gridGap = 20.0f;
    scene.update(r);
    ASSERT_EQ(scene.geom.primitiveCount(), 4);
    scene.draw(false, kNotDrawn);

    const RecordCase cases[] = {
        // On the bottom side, 3.5 px inside: k = 10 * 50.5 / 200.
        {"bottom side", 70, 23, 3.5f, 2.525f, 0},
        // On the right side (a = (220, 20), up): 3.5 px inside, 40.5 px along: k = 10 + 5 * 0.405.
        {"right side", 216, 60, 3.5f, 12.025f, 1},
        // Outside the bottom-left corner at (-4.5, -6.5) from it: both sides are 7.9 px away (the
        // vertex); the bottom's line is further (6.5 > 4.5), so the bottom draws it with the mitred
        // distance -max(6.5, 4.5) and its own pattern running on backwards: k = 10 * -4.5 / 200.
        {"convex wedge, bottom half", 15, 13, -6.5f, -0.225f, 0},
        // The mirror pixel belongs to the left side, the ring's last: its k runs on past the seam
        // (25 + 5 * 104.5 / 100), one ring (N = 30) on from the bottom side's -0.225.
        {"convex wedge, left half across the seam", 13, 15, -6.5f, 30.225f, 3},
        // Outside the top-right corner at (6.5, 3.5): the right side's half: 10 + 5 * 1.035.
        {"convex wedge, top-right", 226, 123, -6.5f, 15.175f, 1},
        // Inside the bottom-left corner: the nearer line (left, 2.5 px) wins; k = 25 + 5 * 0.945.
        {"inside corner, left side", 22, 25, 2.5f, 29.725f, 3},
        {"inside corner, bottom side", 25, 22, 2.5f, 0.275f, 0},
    };
    for (const RecordCase& c : cases) expectCase(c);
    // Far inside, beyond the band's reach, and far outside: nobody draws.
    EXPECT_EQ(scene.at(120, 70)[0], kNotDrawn);
    EXPECT_EQ(scene.at(120, 2)[0], kNotDrawn);
}

// The same rectangle with corner radius 10. Side 0 runs from the middle of corner 0's arc
// (centre (30, 30)) to the middle of corner 1's: 2 half arcs of 10 * pi / 4 and 180 px straight,
// 195.708 px, 10 periods. The ring starts with the second half of corner 0's arc (225 to 270
// degrees around its centre), so k = rate * (px along the outline from that arc's start).
TEST_F(EdgeRecord, RoundedCornerArcAndTheSegmentBeyondIt) {
    GeomRequest r = bandRequest(kModeGrid, 240, 140);
    r.gridCols = 1;
    r.gridRows = 1;
    r.gridGap = 20.0f;
    r.cornerRadius = 10.0f;
    scene.update(r);
    ASSERT_EQ(scene.geom.primitiveCount(), 12);
    scene.draw(false, kNotDrawn);

    const float halfArc = 10.0f * kPi / 4.0f;
    const float rate = 10.0f / (180.0f + 2.0f * halfArc);
    auto arcCase = [&](const char* what, int x, int y) {
        // In the arc's wedge: d = r - |v|, position along the arc = angle from its start * r.
        const float vx = x + 0.5f - 30.0f, vy = y + 0.5f - 30.0f;
        const float lv = std::sqrt(vx * vx + vy * vy);
        const float start = 225.0f * kPi / 180.0f;
        const float th = std::atan2(vy, vx) + 2.0f * kPi - start;
        return RecordCase{what, x, y, 10.0f - lv, rate * th * 10.0f, 0};
    };
    const RecordCase cases[] = {
        arcCase("on the corner arc", 26, 22),
        // Just before the segment begins (30, 20): still the arc, whose numbers carry on into it.
        arcCase("arc next to the smooth joint", 28, 23),
        // Just after: the bottom segment, 1.5 px along from the joint.
        {"segment after the smooth joint", 31, 23, 3.5f, rate * (halfArc + 1.5f), 0},
    };
    for (const RecordCase& c : cases) expectCase(c);
    // Outside the rounded corner nothing reaches the old sharp corner's wedge any more than
    // the arc's reach: (12, 12) is 25.5 px from the centre, 15.5 px outside.
    EXPECT_EQ(scene.at(12, 12)[0], kNotDrawn);
}

// A star of 60 points (radii 90 and 80 around the centre of 240 x 240) with wide reaches (60 px in,
// 40 px out): every
// primitive has more than 32 candidates, so the unit gets a cell grid and ownership comes from
// the cell lists. Each of its 60 sides is one segment of equal length; "Per Side" gives each
// round(len / 20) periods.
TEST_F(EdgeRecord, InsideAComplexUnit) {
    std::vector<float> star;
    for (int j = 0; j < 60; ++j) {
        const float a = 2.0f * kPi * j / 60.0f;
        const float radius = j % 2 == 0 ? 90.0f : 80.0f;
        star.push_back(120.0f + radius * std::cos(a));
        star.push_back(120.0f + radius * std::sin(a));
    }
    GeomRequest r = bandRequest(kModeAdvancedOutput, 240, 240);
    r.reachIn = 60.0f;
    r.reachOut = 40.0f;
    scene.update(r, sliceSet(240, 240, {star}));
    const auto& prims = scene.geom.built().primitives();
    ASSERT_EQ(scene.geom.primitiveCount(), 60);
    ASSERT_EQ(scene.geom.layout().gridUnits(), 1) << "the star should be a complex unit with a cell grid";
    scene.draw(false, kNotDrawn);

    // Pattern numbers from the fit, on the CPU.
    std::vector<float> count(prims.size()), atStart(prims.size());
    float run = 0.0f;
    for (size_t i = 0; i < prims.size(); ++i) {
        count[i] = std::floor(prims[i].len / 20.0f + 0.5f);
        atStart[i] = run;
        run += count[i];
    }
    auto segDist = [](float px, float py, const EdgePrim& e) {
        const float abx = e.b.x - e.a.x, aby = e.b.y - e.a.y;
        float t = ((px - e.a.x) * abx + (py - e.a.y) * aby) / (abx * abx + aby * aby);
        t = std::fmin(std::fmax(t, 0.0f), 1.0f);
        return std::hypot(px - e.a.x - abx * t, py - e.a.y - aby * t);
    };
    int checked = 0;
    for (size_t i = 0; i < prims.size(); i += 3) {
        const EdgePrim& e = prims[i];
        const float dx = (e.b.x - e.a.x) / e.len, dy = (e.b.y - e.a.y) / e.len;
        // 2 px inside the middle of the side, snapped to a pixel centre.
        const int x = int(std::floor(0.5f * (e.a.x + e.b.x) - dy * 2.0f));
        const int y = int(std::floor(0.5f * (e.a.y + e.b.y) + dx * 2.0f));
        const float px = x + 0.5f, py = y + 0.5f;
        // Only pixels whose owner is clear by half a pixel.
        float best = 1e9f, second = 1e9f;
        size_t owner = 0;
        for (size_t j = 0; j < prims.size(); ++j) {
            const float dj = segDist(px, py, prims[j]);
            if (dj < best) {
                second = best;
                best = dj;
                owner = j;
            } else if (dj < second) {
                second = dj;
            }
        }
        if (owner != i || second - best < 0.5f) continue;
        const float t = (px - e.a.x) * dx + (py - e.a.y) * dy;
        const float d = (px - e.a.x) * -dy + (py - e.a.y) * dx;
        const std::string what = "star side " + std::to_string(i);
        expectCase({what.c_str(), x, y, d, atStart[i] + count[i] * t / e.len, float(e.side)});
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace
}  // namespace fx::test
