// The band pass on a real context: which pixels the quads cover, uFragOrg and uFragScale, and
// quads that must draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ffgl/gl_table.h"
#include "geometry/band_cut.h"
#include "geometry/band_instance.h"
#include "geometry/cell_grid.h"
#include "geometry/pattern_fit.h"
#include "gl/gl_program.h"
#include "shaders/band_vertex_glsl.h"
#include "shaders/uniform_table.h"
#include "geometry/slice_geom.h"
#include "tests/geometry_layout/band_layout_probe.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_target.h"

namespace fx {
namespace {

// Every fragment adds 1 to red: with additive blending, red counts the bands over a pixel.
constexpr const char* kCountBody = R"(
in vec2 vP;
flat in vec2 vIdx;
out vec4 oCol;
void main() { oCol = vec4(1.0, 0.0, 0.0, 1.0); }
)";

// Writes what drawBands set for the fragment position mapping.
constexpr const char* kFragMapBody = R"(
uniform vec2 uFragOrg;
uniform vec2 uFragScale;
in vec2 vP;
flat in vec2 vIdx;
out vec4 oCol;
void main() { oCol = vec4(uFragScale, uFragOrg); }
)";

class BandTest : public test::GlTest {
protected:
    void TearDown() override {
        gl.disable(GL_BLEND);
        gl.useProgram(0);
        program.release();
        geom.releaseGL();
    }
    void buildWith(const char* body) {
        std::string log;
        ASSERT_TRUE(buildProgram(program, body, kBandVertexGlsl, &log)) << log;
    }
    // Draws the bands of geom into target (viewport as given) with additive blending.
    void draw(const test::RenderTarget& target, int vx, int vy, int vw, int vh, bool additive) {
        target.clear(0, 0, 0, 0);
        gl.viewport(vx, vy, vw, vh);
        if (additive) {
            gl.enable(GL_BLEND);
            gl.blendEquation(GL_FUNC_ADD);
            gl.blendFunc(GL_ONE, GL_ONE);
        } else {
            gl.disable(GL_BLEND);
        }
        gl.useProgram(program.id);
        gl.uniform2f(program.location(kBandUniformNames, kUView), float(geom.renderW()), float(geom.renderH()));
        const int32_t viewport[4] = {vx, vy, vw, vh};
        geom.drawBands(program, 0, viewport);
        gl.useProgram(0);
        gl.disable(GL_BLEND);
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    GlProgram program;
    SliceGeom geom;
};

// Signed distance from p to the rectangle's outline, positive inside.
float insideDistance(float x, float y, float x0, float y0, float x1, float y1) {
    const float dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
    if (dx <= 0 && dy <= 0) return -std::max(dx, dy);
    return -std::sqrt(std::max(dx, 0.0f) * std::max(dx, 0.0f) + std::max(dy, 0.0f) * std::max(dy, 0.0f));
}

// The number of band shapes (rotated boxes less their cuts, as band_cut.h models them) that hold
// the render point (x, y); nearEdge when it lies within 1e-2 px of some shape's edge, where the
// rasteriser, or the strip's tip a hundredth of a pixel past where two cut lines meet, may decide
// either way.
int shapesHolding(const SliceGeom& geom, float x, float y, bool* nearEdge) {
    int n = 0;
    *nearEdge = false;
    for (size_t k = 0; k < geom.built().primitives().size(); ++k) {
        const EdgePrim& p = geom.built().primitives()[k];
        const QuadBox& q = geom.layout().quadBoxes()[k];
        if (isEmpty(q)) continue;
        const int32_t cuts = geom.layout().bandCuts()[k];
        float m0 = 0.0f, m1 = 0.0f;
        bandCutSlopes(p, cuts, m0, m1);
        const float margin = bandCutMargin(cuts);
        const float l = std::max(length(p.b - p.a), 1e-4f);
        const Vec2 d = (p.b - p.a) * (1.0f / l), nrm{-d.y, d.x};
        const float u = dot(Vec2{x, y} - p.a, d), v = dot(Vec2{x, y} - p.a, nrm);
        // Signed distance to the shape's nearest side, positive inside.
        float m = std::min({u - q.x0, q.x1 - u, v - q.y0, q.y1 - v});
        if (cuts & (kBandCutStart | kBandCutWedge)) m = std::min(m, (u - (m0 * v - margin)) / std::hypot(1.0f, m0));
        if (cuts & (kBandCutEnd | kBandCutWedge)) m = std::min(m, ((l - m1 * v + margin) - u) / std::hypot(1.0f, m1));
        if (std::fabs(m) < 1e-2f) *nearEdge = true;
        if (insideBandShape(q, cuts, m0, m1, l, u, v)) ++n;
    }
    return n;
}

TEST_F(BandTest, BandsCoverEveryPixelWithinTheReachesOfARectangle) {
    buildWith(kCountBody);
    geom.initGL();
    // 100 x 60 rectangle at render (50, 40)..(150, 100) on a 200 x 150 target.
    GeomRequest req = test::requestFor(200, 150);
    auto set = test::rectSet({{50, 50, 100, 60}}, 200, 150);
    geom.update(req, set);
    ASSERT_EQ(geom.primitiveCount(), 4);
    const float ri = quantiseReach(req.reachIn), ro = quantiseReach(req.reachOut);
    test::RenderTarget target(200, 150, GL_RGBA32F);
    ASSERT_TRUE(target.complete());
    draw(target, 0, 0, 200, 150, true);
    const std::vector<float> px = target.read();

    // The count a pixel centre must get: the number of band shapes (rotated boxes less their
    // mitre cuts) that hold it. The corners of a rectangle are sharp joints of 90°: every side's
    // quad is cut at both ends.
    for (int32_t cuts : geom.layout().bandCuts()) EXPECT_EQ(cuts, kBandCutStart | kBandCutEnd);
    auto quadsHolding = [&](float x, float y, bool* nearEdge) { return shapesHolding(geom, x, y, nearEdge); };
    int covered = 0;
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            const float count = target.at(px, x, y)[0];
            const float s = insideDistance(cx, cy, 50, 40, 150, 100);
            // Within the reaches (ro outside, the inside depth min(ri, 60 / 2 + 2) inside): drawn.
            if (s >= -ro && s <= ri) {
                ASSERT_GE(count, 1.0f) << x << "," << y << " at distance " << s;
            }
            bool nearEdge = false;
            const int expected = quadsHolding(cx, cy, &nearEdge);
            if (!nearEdge) {
                ASSERT_EQ(count, float(expected)) << x << "," << y;
            }
            if (count > 0) ++covered;
        }
    }
    // Far outside and deep inside stay untouched.
    EXPECT_EQ(target.at(px, 5, 5)[0], 0.0f);
    EXPECT_EQ(target.at(px, 100, 70)[0], 0.0f);
    EXPECT_GT(covered, 0);
}

// Rounded corners: each half arc's band is its box less its wedge cut, drawn exactly as band_cut.h
// models it, and every pixel within the reaches of the outline is still drawn. Convex corners of a
// rounded rectangle and the concave corner of a joined L, with a wide reach.
TEST_F(BandTest, CornerArcsAreDrawnOverTheirWedgesAndStillCoverTheOutline) {
    buildWith(kCountBody);
    geom.initGL();
    struct Case {
        const char* name;
        GeomRequest req;
        SliceSetHandle set;
    };
    GeomRequest grid = test::requestFor(240, 180);
    grid.mode = kModeGrid;
    grid.gridCols = grid.gridRows = 1;
    grid.gridGap = 60;
    grid.cornerRadius = 24;
    GeomRequest joinedL = test::joined(240, 180, 16);
    const Case cases[] = {
        {"rounded rectangle", grid, nullptr},
        {"joined L", joinedL, test::rectSet({{40, 30, 160, 30}, {40, 30, 30, 120}}, 240, 180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeomRequest req = c.req;
        req.reachIn = 30.0f;
        req.reachOut = 40.0f;
        geom.update(req, c.set);
        int wedges = 0, concave = 0;
        for (size_t k = 0; k < geom.layout().bandCuts().size(); ++k) {
            const int32_t cuts = geom.layout().bandCuts()[k];
            if (!(cuts & kBandCutWedge)) continue;
            ++wedges;
            float m0 = 0.0f, m1 = 0.0f;
            bandCutSlopes(geom.built().primitives()[k], cuts, m0, m1);
            concave += (m0 < 0.0f && m1 < 0.0f) ? 1 : 0;
        }
        EXPECT_GE(wedges, 2) << "some arcs are cut to their wedges";
        if (c.set) {
            EXPECT_GE(concave, 1) << "the L's inner corner: cut lines that open inwards";
        }
        test::RenderTarget target(240, 180, GL_RGBA32F);
        ASSERT_TRUE(target.complete());
        draw(target, 0, 0, 240, 180, true);
        const std::vector<float> px = target.read();
        for (int y = 0; y < 180; ++y) {
            for (int x = 0; x < 240; ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                const float count = target.at(px, x, y)[0];
                bool nearEdge = false;
                const int expected = shapesHolding(geom, cx, cy, &nearEdge);
                if (!nearEdge) {
                    ASSERT_EQ(count, float(expected)) << x << "," << y;
                }
                // Within 4 px of the outline (less than either reach) some band draws.
                float nearest = 1e30f;
                for (const EdgePrim& e : geom.built().primitives())
                    nearest = std::min(nearest, primDistance(cellPrimOf(e), cx, cy));
                if (nearest <= 4.0f) {
                    ASSERT_GE(count, 1.0f) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(BandTest, FragmentMappingFollowsTheViewport) {
    buildWith(kFragMapBody);
    geom.initGL();
    struct Case {
        int renderW, renderH;
        int vx, vy, vw, vh;
        float scale[2], org[2];
    } cases[] = {
        {200, 100, 0, 0, 200, 100, {1, 1}, {0, 0}},     // render size = viewport
        {200, 100, 0, 0, 100, 50, {2, 2}, {0, 0}},      // half-size viewport
        {200, 100, 10, 20, 200, 100, {1, 1}, {10, 20}},  // offset viewport
        {200, 100, 0, 0, 100, 100, {2, 1}, {0, 0}},     // one axis only
    };
    test::RenderTarget target(220, 130, GL_RGBA32F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vw);
        GeomRequest req = test::requestFor(c.renderW, c.renderH);
        req.mode = kModeFullFrame;
        geom.update(req, nullptr);
        ASSERT_EQ(geom.primitiveCount(), 4);
        draw(target, c.vx, c.vy, c.vw, c.vh, false);
        const std::vector<float> px = target.read();
        // Just inside the frame's bottom edge, half way along: the bottom band.
        const float* v = target.at(px, c.vx + c.vw / 2, c.vy + 1);
        EXPECT_FLOAT_EQ(v[0], c.scale[0]);
        EXPECT_FLOAT_EQ(v[1], c.scale[1]);
        EXPECT_FLOAT_EQ(v[2], c.org[0]);
        EXPECT_FLOAT_EQ(v[3], c.org[1]);
    }
}

TEST_F(BandTest, EmptiedAndDegenerateQuadsDrawNothing) {
    buildWith(kCountBody);
    geom.initGL();
    GeomRequest req = test::requestFor(100, 100);
    geom.setRenderSize(100, 100);
    // 0: a = b, a quad collapsed to a point; 1: a real segment whose quad a grid emptied;
    // 2: a real segment that draws, to show that the pass works at all.
    geom.built().assign({test::segment({50, 50}, {50, 50}, 0), test::segment({20, 20}, {80, 20}, 0),
                         test::segment({20, 80}, {80, 80}, 1)});
    geom.layoutBands(quantiseReach(req.reachIn), quantiseReach(req.reachOut));
    const BandInstance emptied = makeBandInstance(geom.built().primitives()[1], 1, QuadBox{}, 0);
    BandLayoutProbe::replaceBandInstance(geom.layout(), 1, emptied);
    geom.uploadBands();
    test::RenderTarget target(100, 100, GL_RGBA32F);
    draw(target, 0, 0, 100, 100, true);
    const std::vector<float> px = target.read();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const float count = target.at(px, x, y)[0];
            if (y < 65) {
                ASSERT_EQ(count, 0.0f) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(target.at(px, 50, 80)[0], 1.0f) << "the third band draws";

    // Without primitives nothing is drawn at all.
    geom.releaseGL();
    draw(target, 0, 0, 100, 100, true);
    for (float v : target.read()) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace fx
