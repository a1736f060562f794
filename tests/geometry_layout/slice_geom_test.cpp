// The GL side of the geometry: an update uploads what the pipeline changed, release and init.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ffgl/gl_table.h"
#include "geometry/slice_geom.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/gl_context.h"

namespace fx {
namespace {

// Drives a SliceGeom through update, release and init on a real GL context and checks what ran and
// what the GPU holds. The fixture supplies one request and a set of two rectangles. One test
// compares snapshots of the stage run counters, so only differences between them count; the other
// reads the band buffer back and compares it with the layout's own instances.
struct Runs {
    int64_t build, layout, edges;
};

Runs runsOf(const SliceGeom& g) { return {g.stageRuns().build, g.stageRuns().layout, g.stageRuns().edges}; }

class SliceGeomTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the GL calls below would still run.
        if (IsSkipped() || HasFatalFailure()) return;
        geom.initGL();
        base = test::requestFor(400, 300);
        base.reachIn = 16;
        base.reachOut = 2;
        base.gridGap = 10.001f;
        set = test::rectSet({{20, 20, 100, 50}, {200, 100, 80, 80}}, 400, 300, 5);
    }
    // GoogleTest runs this after a skipped SetUp too, so releaseGL can be called with no initGL
    // before it.
    void TearDown() override { geom.releaseGL(); }
    SliceGeom geom;
    GeomRequest base;
    SliceSetHandle set;
};

TEST_F(SliceGeomTest, ReleaseStopsUpdatesAndInitRunsEveryStageAgain) {
    geom.update(base, set);
    ASSERT_GT(geom.primitiveCount(), 0);
    geom.releaseGL();
    EXPECT_EQ(geom.primitiveCount(), 0);
    EXPECT_TRUE(geom.built().primitives().empty());
    EXPECT_TRUE(geom.built().units().empty());
    EXPECT_FALSE(geom.renderer().ready()) << "no textures, no band buffer";
    const Runs released = runsOf(geom);
    // A changed request, because repeating the same one could leave the counters still even with a
    // GPU side.
    GeomRequest changed = base;
    changed.period = 12;
    geom.update(changed, set);
    EXPECT_EQ(runsOf(geom).edges, released.edges) << "no GPU side: nothing runs";
    geom.initGL();
    geom.update(base, set);
    const Runs again = runsOf(geom);
    EXPECT_EQ(again.build, released.build + 1);
    EXPECT_EQ(again.layout, released.layout + 1);
    EXPECT_EQ(again.edges, released.edges + 1);
    // Two rectangles of four sides each: 2 * 4 = 8 primitives, and one band instance for each.
    EXPECT_EQ(geom.primitiveCount(), 8);
    EXPECT_EQ(geom.renderer().bandBuffer().count, 8);
}

// The band instances the clipping rewrites over the updates after a layout reach the GL buffer.
TEST_F(SliceGeomTest, ClippedQuadsReachTheBuffer) {
    const GeomRequest req = test::clippedGrid();
    geom.update(req, set);
    // Held by value, since the updates below rewrite the layout's boxes.
    const std::vector<QuadBox> unclipped = geom.layout().quadBoxes();
    // The cap turns clipping that never finishes into a failed assertion instead of a hang.
    for (int32_t updates = 0; geom.layout().clipPending() && updates < 10000; ++updates) geom.update(req, set);
    ASSERT_FALSE(geom.layout().clipPending());
    // If clipping changed nothing, the first upload alone would satisfy the comparison below.
    ASSERT_FALSE(test::sameQuads(geom.layout().quadBoxes(), unclipped));

    const std::vector<float>& instances = geom.layout().bandInstances();
    std::vector<float> held(instances.size(), -1.0f);
    gl.bindBuffer(GL_ARRAY_BUFFER, geom.renderer().bandBuffer().vbo);
    gl.getBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(held.size() * sizeof(float)), held.data());
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(held, instances);
}

}  // namespace
}  // namespace fx
