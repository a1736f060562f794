// The geometry cache: which stages run for which change, counted by the update itself.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "geometry/geom_gpu.h"
#include "geometry/stage_key.h"
#include "slices/preset_store.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/gl_context.h"

namespace fx {
namespace {

// Drives geometry updates with slightly changed requests or slice sets and checks from the stage
// counters how much work each one caused. The stages form a chain of build, layout and edges: a
// change that reruns one also reruns those after it, while a change lost in rounding reruns none.
// Other cases cover a zero size, the release and return of the GL side, a missing slice set, and
// the delayed clipping of quads. The counters keep running through a release, so the tests compare
// differences between two readings or start from a new object.
struct Runs {
    int64_t build, layout, edges;
};

Runs runsOf(const SliceGeom& g) { return {g.stageRuns().build, g.stageRuns().layout, g.stageRuns().edges}; }

class CacheTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before any GL call is made.
        if (IsSkipped() || HasFatalFailure()) return;
        geom.initGL();
        base = test::requestFor(400, 300);
        base.reachIn = 16;
        base.reachOut = 2;
        // Chosen to sit just above 10.00, so that 10.004 still prints the same two decimals and
        // 10.01 does not.
        base.gridGap = 10.001f;
        // Two separate rectangles give 2 * 4 = 8 primitives, the count expected further down; the
        // last argument is the generation, 5.
        set = test::rectSet({{20, 20, 100, 50}, {200, 100, 80, 80}}, 400, 300, 5);
    }
    void TearDown() override { geom.releaseGL(); }
    SliceGeom geom;
    GeomRequest base;
    SliceSetHandle set;
};

// Each case makes one update with the base request to fill the cache, applies its change, updates
// again and compares the growth of each counter with the expected one.
TEST_F(CacheTest, EachChangeRunsItsStageAndTheOnesAfterIt) {
    struct Case {
        const char* name;
        std::function<void(GeomRequest&, SliceSetHandle&)> change;
        Runs more;  // stage runs added by the change
    } cases[] = {
        {"nothing", [](GeomRequest&, SliceSetHandle&) {}, {0, 0, 0}},
        {"only the period", [](GeomRequest& r, SliceSetHandle&) { r.period = 41; }, {0, 0, 1}},
        {"only the fit", [](GeomRequest& r, SliceSetHandle&) { r.fit = kFitWholeLoop; }, {0, 0, 1}},
        {"period within the third decimal", [](GeomRequest& r, SliceSetHandle&) { r.period = 40.0004f; }, {0, 0, 0}},
        // 16 and 18 both quantise to 18.19: the same reach key.
        {"reach in 16 -> 18", [](GeomRequest& r, SliceSetHandle&) { r.reachIn = 18; }, {0, 0, 0}},
        {"reach in 16 -> 19", [](GeomRequest& r, SliceSetHandle&) { r.reachIn = 19; }, {0, 1, 1}},
        {"reach out 2 -> 2.5", [](GeomRequest& r, SliceSetHandle&) { r.reachOut = 2.5f; }, {0, 1, 1}},
        // Both print as 10.00.
        {"grid gap 10.001 -> 10.004", [](GeomRequest& r, SliceSetHandle&) { r.gridGap = 10.004f; }, {0, 0, 0}},
        {"grid gap 10.001 -> 10.01", [](GeomRequest& r, SliceSetHandle&) { r.gridGap = 10.01f; }, {1, 1, 1}},
        {"a new slice set generation",
         [](GeomRequest&, SliceSetHandle& s) {
             // The set is copied before its generation is raised, because the handle shares it
             // with the fixture and later cases must still start from generation 5.
             auto next = std::make_shared<SliceSet>(*s);
             next->generation += 1;
             s = next;
         },
         {1, 1, 1}},
        // The selection stays the same, but the key text changes.
        {"trailing comma in the name filter", [](GeomRequest& r, SliceSetHandle&) { r.nameFilter = ","; }, {1, 1, 1}},
        {"corner radius", [](GeomRequest& r, SliceSetHandle&) { r.cornerRadius = 4; }, {1, 1, 1}},
        {"render size", [](GeomRequest& r, SliceSetHandle&) { r.viewW = 401; }, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case starts with an empty cache and counters at zero, so no case
        // depends on the one before it.
        SliceGeom fresh;
        fresh.initGL();
        fresh.update(base, set);
        const Runs first = runsOf(fresh);
        EXPECT_EQ(first.build, 1);
        EXPECT_EQ(first.layout, 1);
        EXPECT_EQ(first.edges, 1);
        GeomRequest req = base;
        SliceSetHandle snap = set;
        c.change(req, snap);
        fresh.update(req, snap);
        const Runs after = runsOf(fresh);
        EXPECT_EQ(after.build - first.build, c.more.build);
        EXPECT_EQ(after.layout - first.layout, c.more.layout);
        EXPECT_EQ(after.edges - first.edges, c.more.edges);
        // A second identical update is always free.
        fresh.update(req, snap);
        EXPECT_EQ(runsOf(fresh).edges, after.edges);
        EXPECT_EQ(runsOf(fresh).layout, after.layout);
        fresh.releaseGL();
    }
}

// The period changes along with the size: with a valid size it would run the edge stage, so an
// unchanged counter shows that the zero size stopped the update.
TEST_F(CacheTest, ZeroSizeKeepsEverythingAndTheRememberedRenderSize) {
    geom.update(base, set);
    const Runs before = runsOf(geom);
    const int32_t prims = geom.primitiveCount();
    GeomRequest zero = base;
    zero.viewW = 0;
    zero.viewH = 0;
    zero.period = 77;
    geom.update(zero, set);
    EXPECT_EQ(runsOf(geom).edges, before.edges);
    EXPECT_EQ(geom.renderW(), 400);
    EXPECT_EQ(geom.renderH(), 300);
    EXPECT_EQ(geom.primitiveCount(), prims);
}

// The last update repeats the request made before the release, so all three stages can run again
// only if the release or the init dropped the remembered keys.
TEST_F(CacheTest, ReleaseStopsUpdatesAndInitRunsEveryStageAgain) {
    geom.update(base, set);
    ASSERT_GT(geom.primitiveCount(), 0);
    geom.releaseGL();
    EXPECT_EQ(geom.primitiveCount(), 0);
    EXPECT_TRUE(geom.built().primitives().empty());
    EXPECT_TRUE(geom.built().units().empty());
    EXPECT_EQ(geom.gpu(), nullptr) << "no textures, no band buffer";
    const Runs released = runsOf(geom);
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
    EXPECT_EQ(geom.primitiveCount(), 8);
    EXPECT_EQ(geom.gpu()->bandBuffer().count, 8);
}

TEST_F(CacheTest, TheStoresSnapshotKeysTheBuildByItsGeneration) {
    PresetView view;
    const SliceSetHandle current = PresetStore::instance().snapshot(view);
    ASSERT_TRUE(current);
    geom.update(base, PresetStore::instance().snapshot(view));
    // The expected key is put together from the same request and the generation of the snapshot
    // taken first, so both snapshots must carry the same generation.
    EXPECT_EQ(geom.cache().geometryKey(), geometryKeyText(stageKeyOf(base, uint32_t(current->generation))));
    EXPECT_EQ(geom.stageRuns().build, 1);
    EXPECT_GT(geom.primitiveCount(), 0);
}

TEST_F(CacheTest, NoSnapshotBordersTheFullFrame) {
    geom.update(base, nullptr);
    EXPECT_EQ(geom.primitiveCount(), 4);
    EXPECT_EQ(geom.stageRuns().build, 1);
    // The slice set arriving later is a change of the key (generation 5 instead of none).
    geom.update(base, set);
    EXPECT_EQ(geom.stageRuns().build, 2);
    EXPECT_EQ(geom.primitiveCount(), 8);
}

// Compares bit patterns, so even the smallest change to a quad counts; sizes are compared first to
// keep memcmp within both arrays, and empty vectors skip it because their data pointer may be
// null.
bool sameQuads(const std::vector<QuadBox>& a, const std::vector<QuadBox>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// A layout's quads are clipped only once it has held for kClipSettleFrames updates (an animated
// reach would throw the work away), then over a few updates whose band instances reach the GL
// buffer; a new reach lays out again from unclipped quads. The inside reach goes past the middle of
// the cells, so that clipping has quads to shrink that the layout's own cuts leave whole.
TEST_F(CacheTest, QuadsAreClippedOnceTheLayoutHeldAndReachTheBuffer) {
    GeomRequest req = test::requestFor(960, 540);
    req.mode = kModeGrid;
    req.gridCols = req.gridRows = 6;
    req.gridGap = 12;
    req.cornerRadius = 10;
    // Six rows in 540 px make cells at most 90 px high, so their middle is at most 45 px from an
    // edge and a reach of 60 passes it.
    req.reachIn = 60;
    req.reachOut = 6;
    geom.update(req, set);
    // Held by value, since clipping changes the layout's own quads and a reference would follow
    // them.
    const std::vector<QuadBox> unclipped = geom.layout().quadBoxes();
    // Starts at 1 because the update above, which made the layout, counts as the first of the
    // settling updates.
    for (int32_t f = 1; f < SliceGeom::kClipSettleFrames; ++f) {
        geom.update(req, set);
        ASSERT_TRUE(geom.layout().clipPending()) << "update " << f;
        ASSERT_TRUE(sameQuads(geom.layout().quadBoxes(), unclipped)) << "update " << f;
    }
    int32_t updates = 0;
    // The bound turns clipping that never finishes into a failed check below instead of an endless
    // loop.
    while (geom.layout().clipPending() && updates < 10000) {
        geom.update(req, set);
        ++updates;
    }
    EXPECT_FALSE(geom.layout().clipPending());
    EXPECT_FALSE(sameQuads(geom.layout().quadBoxes(), unclipped));
    // Clipping works on the existing layout and does not count as another run of the layout stage.
    EXPECT_EQ(runsOf(geom).layout, 1);

    const std::vector<float>& instances = geom.layout().bandInstances();
    // Prefilled with -1 so that a read that returns nothing is not mistaken for matching contents.
    std::vector<float> held(instances.size(), -1.0f);
    gl.bindBuffer(GL_ARRAY_BUFFER, geom.gpu()->bandBuffer().vbo);
    gl.getBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(held.size() * sizeof(float)), held.data());
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(held, instances);

    req.reachIn = 40;
    geom.update(req, set);
    EXPECT_EQ(runsOf(geom).layout, 2);
    EXPECT_TRUE(geom.layout().clipPending());
}

}  // namespace
}  // namespace fx
