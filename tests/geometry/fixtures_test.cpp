// The real host files: every selected slice becomes a unit whose ring, mapped back to composition
// pixels, runs through the slice's own points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geom_test_util.h"
#include "slices/advanced_output.h"

namespace fx {
namespace {

// Slice points without repeats, as composition px: the outline's expected corners.
std::vector<Vec2> distinctPoints(const Slice& s) {
    Outline o;
    for (size_t i = 0; i + 1 < s.points.size(); i += 2) o.push_back({s.points[i], s.points[i + 1]});
    cleanPoints(o);
    return o;
}

TEST(GeometryFixtures, UnitsRunThroughTheSlicePoints) {
    FX_REQUIRE_FIXTURES();
    struct Case {
        const char* file;
        float scale;     // render size over composition size
        size_t slices;   // enabled slices of all screens
    } cases[] = {
        {"arena7_13_4screens_polygons_disabled.xml", 1.0f, 32},
        {"arena7_13_4screens_polygons_disabled.xml", 0.5f, 32},
        {"arena7_17_tall4000x8800_led_slices.xml", 1.0f, 27},
        {"arena7_17_tall4000x8800_led_slices.xml", 0.25f, 27},
        {"arena7_13_mask_shapeobject_umlaut.xml", 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at scale " + std::to_string(c.scale));
        SliceSet set;
        ASSERT_TRUE(parseAdvancedOutput(test::readFile(test::fixturesDir() / c.file), set));
        const float compW = set.compWidth, compH = set.compHeight;
        GeomRequest r = test::request(kModeAdvancedOutput, int32_t(compW * c.scale), int32_t(compH * c.scale));
        test::GeomFixture f(r, &set);
        const GeomPipeline& g = f.geom;

        std::vector<const Slice*> enabled;
        for (const Slice& s : set.slices) if (s.enabled) enabled.push_back(&s);
        ASSERT_EQ(enabled.size(), c.slices);
        ASSERT_EQ(g.built().units().size(), enabled.size());
        ASSERT_EQ(g.built().ringSideLengths().size(), enabled.size());

        // Without join and radius, unit u is selected slice u, ring u, and primitive k of the
        // ring starts at point k of the slice, walked forwards or, where the slice ran clockwise
        // on screen, backwards.
        const float tol = 2e-3f * std::max(compW, compH) / 1000.0f / c.scale;
        for (size_t u = 0; u < enabled.size(); ++u) {
            SCOPED_TRACE(enabled[u]->name);
            const std::vector<Vec2> want = distinctPoints(*enabled[u]);
            std::vector<Vec2> got;
            for (const EdgePrim& p : g.built().primitives()) {
                if (p.unit == int32_t(u)) got.push_back({p.a.x / c.scale, compH - p.a.y / c.scale});
            }
            ASSERT_EQ(got.size(), want.size());
            auto matches = [&](bool reversed) {
                for (size_t k = 0; k < want.size(); ++k) {
                    const Vec2 w = reversed ? want[want.size() - 1 - k] : want[k];
                    if (std::fabs(got[k].x - w.x) > tol || std::fabs(got[k].y - w.y) > tol) return false;
                }
                return true;
            };
            EXPECT_TRUE(matches(false) || matches(true)) << "first point " << got[0].x << ", " << got[0].y;
            // The ring keeps the unit's inside on its left: counter-clockwise in render px.
            Outline ring;
            for (const EdgePrim& p : g.built().primitives()) if (p.unit == int32_t(u)) ring.push_back(p.a);
            EXPECT_GT(signedArea(ring), 0.0);
        }
    }
}

TEST(GeometryFixtures, JoinedSlicesStayInsideTheFrame) {
    FX_REQUIRE_FIXTURES();
    SliceSet set;
    ASSERT_TRUE(parseAdvancedOutput(
        test::readFile(test::fixturesDir() / "arena7_13_4screens_polygons_disabled.xml"), set));
    GeomRequest r = test::request(kModeAdvancedOutput, 1920, 1080);
    r.merge = kMergeJoin;
    r.cornerRadius = 8;
    test::GeomFixture f(r, &set);
    const GeomPipeline& g = f.geom;
    ASSERT_GE(g.built().units().size(), 1u);
    EXPECT_LT(g.built().units().size(), 32u);  // some of the 32 slices touch or overlap
    float prevX = -1e9f;
    for (const UnitInfo& u : g.built().units()) {
        // Widened by at most a bulge of (1 - cos(pi/8)) · 8 < 0.7 px.
        EXPECT_GE(u.min.x, -0.7f);
        EXPECT_GE(u.min.y, -0.7f);
        EXPECT_LE(u.max.x, 1920.7f);
        EXPECT_LE(u.max.y, 1080.7f);
        EXPECT_GE(u.min.x, prevX - 1.0f);  // sorted left to right (within the 0.5 px column rule and bulges)
        prevX = u.min.x;
    }
    for (const EdgePrim& p : g.built().primitives()) {
        EXPECT_EQ(g.built().primitives()[size_t(p.next)].prev, int32_t(&p - g.built().primitives().data()));
        EXPECT_GE(p.len, 0.001f);
    }
}

}  // namespace
}  // namespace fx
