// The geometry pipeline without GL: which stages run for which change, counted by the pipeline
// itself, what each run reports changed, and the clipping spread over the runs after a layout.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "geometry/geom_pipeline.h"
#include "geometry/stage_key.h"
#include "slices/preset_store.h"
#include "tests/geometry_layout/layout_scenes.h"

namespace fx {
namespace {

struct Runs {
    int64_t build, layout, edges;
};

Runs runsOf(const GeomPipeline& g) { return {g.stageRuns().build, g.stageRuns().layout, g.stageRuns().edges}; }

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = test::requestFor(400, 300);
        base.reachIn = 16;
        base.reachOut = 2;
        base.gridGap = 10.001f;
        set = test::rectSet({{20, 20, 100, 50}, {200, 100, 80, 80}}, 400, 300, 5);
    }
    GeomPipeline geom;
    GeomRequest base;
    SliceSetHandle set;
};

TEST_F(PipelineTest, EachChangeRunsItsStageAndTheOnesAfterIt) {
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
        GeomPipeline fresh;
        const GeomChanges made = fresh.run(base, set);
        EXPECT_TRUE(made.layout);
        EXPECT_GT(made.edgeRows, 0);
        const Runs first = runsOf(fresh);
        EXPECT_EQ(first.build, 1);
        EXPECT_EQ(first.layout, 1);
        EXPECT_EQ(first.edges, 1);
        GeomRequest req = base;
        SliceSetHandle snap = set;
        c.change(req, snap);
        const GeomChanges changed = fresh.run(req, snap);
        const Runs after = runsOf(fresh);
        // What the GL side is told to upload follows the stages that ran.
        EXPECT_EQ(changed.layout, c.more.layout > 0);
        EXPECT_EQ(changed.edgeRows >= 0, c.more.edges > 0);
        EXPECT_EQ(after.build - first.build, c.more.build);
        EXPECT_EQ(after.layout - first.layout, c.more.layout);
        EXPECT_EQ(after.edges - first.edges, c.more.edges);
        // A second identical run is always free and changes nothing.
        EXPECT_FALSE(fresh.run(req, snap).any());
        EXPECT_EQ(runsOf(fresh).edges, after.edges);
        EXPECT_EQ(runsOf(fresh).layout, after.layout);
    }
}

TEST_F(PipelineTest, ZeroSizeKeepsEverythingAndTheRememberedRenderSize) {
    geom.run(base, set);
    const Runs before = runsOf(geom);
    const int32_t prims = geom.primitiveCount();
    GeomRequest zero = base;
    zero.viewW = 0;
    zero.viewH = 0;
    zero.period = 77;
    geom.run(zero, set);
    EXPECT_EQ(runsOf(geom).edges, before.edges);
    EXPECT_EQ(geom.renderW(), 400);
    EXPECT_EQ(geom.renderH(), 300);
    EXPECT_EQ(geom.primitiveCount(), prims);
}

TEST_F(PipelineTest, TheStoresSnapshotKeysTheBuildByItsGeneration) {
    PresetView view;
    const SliceSetHandle current = PresetStore::instance().snapshot(view);
    ASSERT_TRUE(current);
    geom.run(base, PresetStore::instance().snapshot(view));
    EXPECT_EQ(geom.cache().geometryKey(), geometryKeyText(stageKeyOf(base, uint32_t(current->generation))));
    EXPECT_EQ(geom.stageRuns().build, 1);
    EXPECT_GT(geom.primitiveCount(), 0);
}

TEST_F(PipelineTest, NoSnapshotBordersTheFullFrame) {
    geom.run(base, nullptr);
    EXPECT_EQ(geom.primitiveCount(), 4);
    EXPECT_EQ(geom.stageRuns().build, 1);
    // The slice set arriving later is a change of the key (generation 5 instead of none).
    geom.run(base, set);
    EXPECT_EQ(geom.stageRuns().build, 2);
    EXPECT_EQ(geom.primitiveCount(), 8);
}

// A layout's quads are clipped only once it has held for kClipSettleFrames runs (an animated reach
// would throw the work away), then over a few runs that each report the band instances they
// rewrote, one range after the other, until every quad is clipped; a new reach lays out again from
// unclipped quads.
TEST_F(PipelineTest, QuadsAreClippedOnceTheLayoutHeldAndEachRunReportsItsRange) {
    using test::sameQuads;
    GeomRequest req = test::clippedGrid();
    EXPECT_TRUE(geom.run(req, set).layout);
    const std::vector<QuadBox> unclipped = geom.layout().quadBoxes();
    for (int32_t f = 1; f < GeomPipeline::kClipSettleFrames; ++f) {
        EXPECT_FALSE(geom.run(req, set).any()) << "run " << f;
        ASSERT_TRUE(geom.layout().clipPending()) << "run " << f;
        ASSERT_TRUE(sameQuads(geom.layout().quadBoxes(), unclipped)) << "run " << f;
    }
    int32_t runs = 0, reported = 0;
    while (geom.layout().clipPending() && runs < 10000) {
        const GeomChanges changes = geom.run(req, set);
        EXPECT_FALSE(changes.layout);
        EXPECT_LT(changes.edgeRows, 0);
        EXPECT_EQ(changes.bandFirst, reported) << "the ranges follow one another";
        EXPECT_GE(changes.bandLast, changes.bandFirst);
        reported = changes.bandLast;
        ++runs;
    }
    EXPECT_FALSE(geom.layout().clipPending());
    EXPECT_EQ(reported, geom.primitiveCount()) << "every band instance was reported once";
    EXPECT_FALSE(sameQuads(geom.layout().quadBoxes(), unclipped));
    EXPECT_EQ(runsOf(geom).layout, 1);

    req.reachIn = 40;
    EXPECT_TRUE(geom.run(req, set).layout);
    EXPECT_EQ(runsOf(geom).layout, 2);
    EXPECT_TRUE(geom.layout().clipPending());
}

// After fail() (a texture the GL side could not make), nothing is drawn and the next run does
// every stage again, reporting all of it for upload.
TEST_F(PipelineTest, AFailedRunIsRedoneWhole) {
    geom.run(base, set);
    const Runs before = runsOf(geom);
    geom.fail();
    EXPECT_EQ(geom.primitiveCount(), 0);
    const GeomChanges again = geom.run(base, set);
    EXPECT_TRUE(again.layout);
    EXPECT_GT(again.edgeRows, 0);
    EXPECT_EQ(runsOf(geom).build, before.build + 1);
    EXPECT_EQ(runsOf(geom).layout, before.layout + 1);
    EXPECT_EQ(runsOf(geom).edges, before.edges + 1);
    EXPECT_EQ(geom.primitiveCount(), 8);
}

}  // namespace
}  // namespace fx
