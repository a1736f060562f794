// Ownership on a real context: every band that does not own a pixel discards it, so with a body
// that adds 1.0 per drawn fragment no pixel of the target reaches 2, and every pixel next to an
// outline is drawn (exactly once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/geometry_layout/band_layout_probe.h"
#include "tests/shaders/band_scene.h"
#include "tests/support/gl_context.h"

namespace fx::test {
namespace {

constexpr float kPi = 3.14159265f;

// Distance from p to one primitive: the chord for a segment; for an arc the circle inside its
// wedge, else the nearer end point.
float primDistance(float px, float py, const EdgePrim& e) {
    if (e.radius > 0.0f) {
        const float vx = px - e.centre.x, vy = py - e.centre.y;
        const float ax = e.a.x - e.centre.x, ay = e.a.y - e.centre.y;
        const float bx = e.b.x - e.centre.x, by = e.b.y - e.centre.y;
        if (e.turn * (ax * vy - ay * vx) >= 0.0f && e.turn * (vx * by - vy * bx) >= 0.0f) {
            return std::fabs(std::hypot(vx, vy) - e.radius);
        }
        return std::min(std::hypot(px - e.a.x, py - e.a.y), std::hypot(px - e.b.x, py - e.b.y));
    }
    const float abx = e.b.x - e.a.x, aby = e.b.y - e.a.y;
    float t = ((px - e.a.x) * abx + (py - e.a.y) * aby) / std::max(abx * abx + aby * aby, 1e-8f);
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(px - e.a.x - abx * t, py - e.a.y - aby * t);
}

std::vector<float> starPolygon(float cx, float cy, float outer, float inner, int points) {
    std::vector<float> p;
    for (int j = 0; j < points; ++j) {
        const float a = 2.0f * kPi * j / points;
        const float radius = j % 2 == 0 ? outer : inner;
        p.push_back(cx + radius * std::cos(a));
        p.push_back(cy + radius * std::sin(a));
    }
    return p;
}

std::vector<float> rect(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y0, x1, y1, x0, y1}; }

struct OwnershipScene {
    const char* name;
    std::function<GeomRequest()> request;
    std::function<SliceSetHandle()> slices;
    std::function<void(const SliceGeom&)> check;  // what the geometry must be for the scene to count
};

const OwnershipScene kScenes[] = {
    {"rectangle",
     [] {
         GeomRequest r = bandRequest(kModeGrid, 240, 140);
         r.gridCols = r.gridRows = 1;
         r.gridGap = 20.0f;
         return r;
     },
     [] { return SliceSetHandle(); },
     [](const SliceGeom& g) { EXPECT_EQ(g.primitiveCount(), 4); }},
    {"rounded rectangle",
     [] {
         GeomRequest r = bandRequest(kModeGrid, 240, 140);
         r.gridCols = r.gridRows = 1;
         r.gridGap = 20.0f;
         r.cornerRadius = 25.0f;
         return r;
     },
     [] { return SliceSetHandle(); },
     [](const SliceGeom& g) { EXPECT_EQ(g.primitiveCount(), 12); }},
    {"unit with a hole",
     [] {
         GeomRequest r = bandRequest(kModeAdvancedOutput, 240, 240);
         r.merge = kMergeJoin;
         return r;
     },
     [] {
         return sliceSet(240, 240, {rect(40, 40, 200, 80), rect(40, 160, 200, 200), rect(40, 80, 80, 160),
                                    rect(160, 80, 200, 160)});
     },
     [](const SliceGeom& g) {
         EXPECT_EQ(g.built().units().size(), 1u);
         EXPECT_EQ(g.built().ringSideLengths().size(), 2u) << "outer contour and hole";
     }},
    {"joined unit with a cell grid",
     [] {
         GeomRequest r = bandRequest(kModeAdvancedOutput, 320, 240);
         r.merge = kMergeJoin;
         r.reachIn = 60.0f;
         r.reachOut = 40.0f;
         return r;
     },
     [] { return sliceSet(320, 240, {starPolygon(120, 120, 90, 80, 60), starPolygon(200, 120, 90, 80, 60)}); },
     [](const SliceGeom& g) {
         EXPECT_EQ(g.built().units().size(), 1u);
         EXPECT_EQ(g.layout().gridUnits(), 1);
     }},
    {"grid of many cells",
     [] {
         // Gaps of 10 px and an outer reach of 2 px keep the bands of neighbouring cells (each its
         // own unit, each drawing its own border) from meeting.
         GeomRequest r = bandRequest(kModeGrid, 480, 320);
         r.gridCols = 12;
         r.gridRows = 8;
         r.gridGap = 10.0f;
         r.cornerRadius = 4.0f;
         r.reachOut = 2.0f;
         return r;
     },
     [] { return SliceSetHandle(); },
     [](const SliceGeom& g) { EXPECT_EQ(g.primitiveCount(), 96 * 12); }},
};

class Ownership : public ::testing::TestWithParam<int> {};

TEST_P(Ownership, EveryPixelIsDrawnAtMostOnceAndTheOutlineExactlyOnce) {
    FX_REQUIRE_GL();
    const OwnershipScene& s = kScenes[GetParam()];
    BandScene scene;
    std::string log;
    ASSERT_TRUE(scene.init(ownershipBody(), &log)) << log;
    scene.update(s.request(), s.slices());
    s.check(scene.geom);
    scene.draw(true, 0.0f);

    const int w = scene.width(), h = scene.height();
    int drawn = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float n = scene.at(x, y)[0];
            ASSERT_LE(n, 1.0f) << s.name << ": pixel (" << x << ", " << y << ") drawn " << n << " times";
            if (n > 0.0f) ++drawn;
        }
    }
    EXPECT_GT(drawn, 0);
    // Pixels whose centre lies within 1.5 px of the outline, on either side, are inside some band.
    const float near = 1.5f;
    for (const EdgePrim& e : scene.geom.built().primitives()) {
        const int x0 = std::max(0, int(std::floor(std::min(e.a.x, e.b.x) - e.bulge - near - 1)));
        const int x1 = std::min(w - 1, int(std::ceil(std::max(e.a.x, e.b.x) + e.bulge + near + 1)));
        const int y0 = std::max(0, int(std::floor(std::min(e.a.y, e.b.y) - e.bulge - near - 1)));
        const int y1 = std::min(h - 1, int(std::ceil(std::max(e.a.y, e.b.y) + e.bulge + near + 1)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (primDistance(x + 0.5f, y + 0.5f, e) > near) continue;
                ASSERT_EQ(scene.at(x, y)[0], 1.0f) << s.name << ": outline pixel (" << x << ", " << y << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Ownership, ::testing::Range(0, int(std::size(kScenes))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string n = kScenes[info.param].name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// Lists read at offsets past 2^23, where a float holds every integer but no halves: the shader must
// read a cell's list where it starts, not one entry on. The joined unit's grid, its lists moved by
// an odd count past that point (as the grids before it in a large layout would put them), draws
// the same owners at every pixel.
TEST(OwnershipLists, ListsPastTwoToThe23rdAreReadWhereTheyStart) {
    FX_REQUIRE_GL();
    const OwnershipScene& s = kScenes[3];
    ASSERT_STREQ(s.name, "joined unit with a cell grid");
    BandScene scene;
    std::string log;
    ASSERT_TRUE(scene.init(edgeRecordBody(), &log)) << log;
    scene.update(s.request(), s.slices());
    ASSERT_EQ(scene.geom.layout().gridUnits(), 1);
    scene.draw(false, -1.0f);
    std::vector<float> before;
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x) before.insert(before.end(), scene.at(x, y), scene.at(x, y) + 4);

    BandLayoutProbe::moveLists(scene.geom.layout(), (1 << 23) + 1);
    ASSERT_TRUE(scene.geom.uploadGrid());
    scene.draw(false, -1.0f);
    int differ = 0;
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x)
            if (!std::equal(scene.at(x, y), scene.at(x, y) + 4, &before[4 * (size_t(y) * size_t(scene.width()) + size_t(x))]))
                ++differ;
    EXPECT_EQ(differ, 0) << "pixels whose owner changed";
}

}  // namespace
}  // namespace fx::test
