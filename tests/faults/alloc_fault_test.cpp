// Memory running out in the middle of the geometry work: on a cell grid worker thread (where an
// escaping exception would end the host's process) and halfway through a cache update (where a
// stage's key must not claim outputs that were never finished).
//
// This program replaces the global operator new (fail_alloc.cpp) so that a test can make
// allocations fail.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "geometry/cell_grid.h"
#include "geometry/pattern_fit.h"
#include "geometry/slice_geom.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/faults/fail_alloc.h"
#include "tests/support/gl_context.h"

using fx::test::FailAllocations;
using fx::test::FailMode;

namespace fx {
namespace {

// A joined 9 x 7 window lattice of 16 px on 400 x 300: one complex unit whose grid has over
// 4095 cells, so its rows are split over worker threads.
SliceGeom latticeGeom() {
    SliceGeom geom;
    GeomRequest req = test::requestFor(400, 300);
    req.merge = kMergeJoin;
    auto set = test::latticeSet(9, 7, 16, 3, 20, 20, 400, 300);
    geom.build(req, set.get());
    return geom;
}

TEST(FaultAllocation, AGridWorkerOutOfMemoryDeclinesTheGridInsteadOfEndingTheProcess) {
    const float ri = quantiseReach(10), ro = quantiseReach(6);
    SliceGeom clean = latticeGeom();
    clean.setGridThreads(2);
    clean.layoutBands(ri, ro);
    ASSERT_EQ(clean.layout().gridUnits(), 1);
    ASSERT_GT(clean.layout().gridCells(), kGridSingleThreadCells) << "the grid must be big enough for workers";

    SliceGeom geom = latticeGeom();
    geom.setGridThreads(2);
    {
        FailAllocations fail(FailMode::kOtherThreads);
        geom.layoutBands(ri, ro);
    }
    EXPECT_EQ(geom.layout().gridUnits(), 0) << "declined";
    EXPECT_EQ(geom.layout().gridCells(), 0);
    EXPECT_TRUE(geom.layout().cellTable().empty());
    EXPECT_TRUE(geom.layout().listTable().empty());
    // Declined, the unit keeps its 32 nearest candidates per primitive.
    for (int32_t c : geom.layout().neighbourCount()) EXPECT_GT(c, 0);

    // Memory back: the same layout builds the same grid as if nothing had happened.
    geom.layoutBands(ri, ro);
    EXPECT_EQ(geom.layout().gridUnits(), 1);
    EXPECT_EQ(geom.layout().cellTable(), clean.layout().cellTable());
    EXPECT_EQ(geom.layout().listTable(), clean.layout().listTable());
    EXPECT_EQ(geom.layout().bandInstances(), clean.layout().bandInstances());
}

class FaultAllocationCache : public test::GlTest {};

SliceSetHandle withGeneration(const SliceSetHandle& s, int32_t generation) {
    auto copy = std::make_shared<SliceSet>(*s);
    copy->generation = generation;
    return SliceSetHandle(copy);
}

TEST_F(FaultAllocationCache, AnUpdateThatRunsOutOfMemoryRunsEveryStageAgainNextTime) {
    GeomRequest req = test::requestFor(400, 300);
    req.merge = kMergeJoin;
    req.reachIn = 10;
    req.reachOut = 6;
    const SliceSetHandle first = withGeneration(test::latticeSet(4, 3, 14, 3, 20, 20, 400, 300), 2);
    const SliceSetHandle second = withGeneration(test::latticeSet(9, 7, 16, 3, 20, 20, 400, 300), 3);

    SliceGeom clean;
    clean.initGL();
    clean.update(req, second);
    ASSERT_GT(clean.primitiveCount(), 0);

    // Each count makes a different allocation of the update fail: in the key, the build, the
    // layout, the grid or the edge data; the larger ones let the update finish.
    for (int64_t count : {1, 2, 3, 5, 8, 13, 40, 100, 300, 1000, 100000}) {
        SCOPED_TRACE(count);
        SliceGeom geom;
        geom.initGL();
        geom.update(req, first);
        bool threw = false;
        try {
            FailAllocations fail(FailMode::kOwnThreadFromCount, count);
            geom.update(req, second);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        if (threw) {
            EXPECT_EQ(geom.primitiveCount(), 0) << "a torn result is never drawn";
        }
        geom.update(req, second);
        EXPECT_EQ(geom.primitiveCount(), clean.primitiveCount());
        EXPECT_EQ(geom.layout().bandInstances(), clean.layout().bandInstances());
        EXPECT_EQ(geom.layout().cellTable(), clean.layout().cellTable());
        EXPECT_EQ(geom.layout().listTable(), clean.layout().listTable());
        EXPECT_EQ(geom.layout().gridRecords(), clean.layout().gridRecords());
        EXPECT_EQ(geom.cache().geometryKey(), clean.cache().geometryKey());
        EXPECT_EQ(geom.cache().reachKey(), clean.cache().reachKey());
        EXPECT_EQ(geom.cache().patternKey(), clean.cache().patternKey());
        geom.releaseGL();
    }
    clean.releaseGL();
}

// The update's last allocation fails: the grid textures' staging, after every stage ran and its
// key was remembered. As with a stage that ran out, nothing is drawn, the update throws, and the
// next update runs every stage and draws what a clean one does.
TEST_F(FaultAllocationCache, AnUploadThatRunsOutOfMemoryIsRedoneWhole) {
    GeomRequest req = test::requestFor(400, 300);
    req.merge = kMergeJoin;
    const SliceSetHandle first = withGeneration(test::latticeSet(4, 3, 14, 3, 20, 20, 400, 300), 2);
    const SliceSetHandle second = withGeneration(test::latticeSet(9, 7, 16, 3, 20, 20, 400, 300), 3);
    // Whether the update from first to second throws when allocations fail from the count-th on.
    auto throwsFrom = [&](int64_t count, SliceGeom& geom) {
        geom.initGL();
        geom.update(req, first);
        try {
            FailAllocations fail(FailMode::kOwnThreadFromCount, count);
            geom.update(req, second);
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    };
    // Every count up to the update's last allocation throws: search for that one.
    int64_t lo = 1, hi = int64_t(1) << 22;
    while (lo < hi) {
        const int64_t mid = (lo + hi + 1) / 2;
        SliceGeom geom;
        if (throwsFrom(mid, geom)) lo = mid; else hi = mid - 1;
        geom.releaseGL();
    }
    SliceGeom geom;
    ASSERT_TRUE(throwsFrom(lo, geom));
    // Every stage ran and was counted: what failed came after them, in the uploads.
    EXPECT_EQ(geom.stageRuns().build, 2);
    EXPECT_EQ(geom.stageRuns().layout, 2);
    EXPECT_EQ(geom.stageRuns().edges, 2);
    EXPECT_EQ(geom.primitiveCount(), 0) << "a result without its textures is never drawn";
    const StageRuns before = geom.stageRuns();
    geom.update(req, second);
    EXPECT_EQ(geom.stageRuns().build, before.build + 1);
    EXPECT_EQ(geom.stageRuns().layout, before.layout + 1);
    EXPECT_EQ(geom.stageRuns().edges, before.edges + 1);

    SliceGeom clean;
    clean.initGL();
    clean.update(req, second);
    EXPECT_EQ(geom.primitiveCount(), clean.primitiveCount());
    EXPECT_EQ(geom.layout().cellTable(), clean.layout().cellTable());
    clean.releaseGL();
    geom.releaseGL();
}

}  // namespace
}  // namespace fx
