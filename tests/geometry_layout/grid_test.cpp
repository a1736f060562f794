// Cell grids of complex units: grid size rule, thread split, the listing invariant, shrinking,
// limits, and the same grid whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "geometry/cell_grid.h"
#include "geometry/edge_texels.h"
#include "geometry/pattern_fit.h"
#include "tests/geometry_layout/band_layout_probe.h"
#include "tests/geometry_layout/layout_scenes.h"

namespace fx {
namespace {

constexpr float kRi = 11.641532f;  // quantiseReach(10)
constexpr float kRo = 7.4505806f;  // quantiseReach(6)

TEST(GridShape, CellSizeRule) {
    struct Case {
        const char* name;
        float minX, minY, maxX, maxY;
        int32_t columns, rows;
        float cellSize;
    } cases[] = {
        // W = 2002, H = 1002, s = sqrt(2002 * 1002 / 49152) = 6.38845; 313.4 -> 314, 156.8 -> 157.
        {"2000 x 1000", 0, 0, 2000, 1000, 314, 157, 6.388446f},
        // 52 * 42 = 2184 < 49152: cells of 1 px.
        {"50 x 40", 100, 200, 150, 240, 52, 42, 1.0f},
        // A sliver still gets one row... of 3 cells: 0.5 + 2 px of margin, rounded up.
        {"thin", 0, 0, 10, 0.5f, 12, 3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridShape g;
        ASSERT_TRUE(gridShapeFor(c.minX, c.minY, c.maxX, c.maxY, kMaxGridCells, g));
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_NEAR(g.cellSize, c.cellSize, 1e-5f);
        EXPECT_EQ(g.originX, c.minX - 1);
        EXPECT_EQ(g.originY, c.minY - 1);
    }
    GridShape g;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(gridShapeFor(0, 0, 0, 10, kMaxGridCells, g)) << "no width";
    EXPECT_FALSE(gridShapeFor(0, 5, 10, 5, kMaxGridCells, g)) << "no height";
    EXPECT_FALSE(gridShapeFor(0, 0, inf, 10, kMaxGridCells, g)) << "unbounded";
    EXPECT_FALSE(gridShapeFor(nan, 0, 10, 10, kMaxGridCells, g)) << "not a number";
    EXPECT_FALSE(gridShapeFor(0, 0, 50, 40, 2183, g)) << "beyond the cells left";
    EXPECT_TRUE(gridShapeFor(0, 0, 50, 40, 2184, g));
    // A very long thin box would need more cells than any grid may have, however they are cut.
    EXPECT_FALSE(gridShapeFor(0, 0, 1e30f, 1, kMaxGridCells, g));
}

TEST(GridShape, ThreadsOnlyForLargeGridsAtMostEightAndOnePerRow) {
    struct Case {
        int64_t cells;
        int32_t rows, pinned, threads;
    } cases[] = {
        {2184, 42, 8, 1},       // 50 x 40 px: one thread
        {4095, 100, 8, 1},
        {4096, 100, 8, 8},
        {49298, 157, 8, 8},     // 2000 x 1000 px: eight bands of rows
        {49298, 157, 20, 8},    // never more than 8
        {49298, 157, 3, 3},
        {49298, 5, 8, 5},       // never more than one per row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        EXPECT_EQ(gridThreadCount(c.cells, c.rows, c.pinned), c.threads);
    }
    const int32_t hw = gridThreadCount(49298, 157, 0);
    EXPECT_GE(hw, 1);
    EXPECT_LE(hw, 8);
}

// A joined window lattice on a 400 x 300 target: one unit with 4 x 3 = 12 holes.
GeomPipeline latticeGeom(int cols, int rows, float pitch, float bar) {
    GeomPipeline geom;
    GeomRequest req = test::requestFor(400, 300);
    req.merge = kMergeJoin;
    auto set = test::latticeSet(cols, rows, pitch, bar, 20, 20, 400, 300);
    geom.build(req, set.get());
    return geom;
}

TEST(GridUnit, EveryCellListsEveryPrimitiveWithinReachOfItsNearest) {
    GeomPipeline geom = latticeGeom(4, 3, 14, 3);
    ASSERT_EQ(geom.built().units().size(), 1u);
    ASSERT_EQ(geom.built().primitives().size(), 4u + 12u * 4u);
    geom.setGridThreads(1);
    geom.layoutBands(kRi, kRo);
    ASSERT_EQ(geom.layout().gridUnits(), 1) << "the lattice is a complex unit";
    for (int32_t c : geom.layout().neighbourCount()) EXPECT_EQ(c, 0);

    UnitGrid g;
    std::memcpy(&g, &geom.layout().gridRecords()[0], sizeof g);
    const int32_t cols = int32_t(g.columns), rows = int32_t(g.rows);
    const float cell = 1.0f / g.invCellSize;
    EXPECT_EQ(g.firstCell, 0.0f);
    EXPECT_EQ(int64_t(geom.layout().cellTable().size()), int64_t(cols) * rows * 2);
    EXPECT_EQ(geom.layout().gridCells(), cols * rows);

    // The same distance the shader's ownership test uses, brute force over the unit.
    std::vector<CellPrim> prims(geom.built().primitives().size());
    for (size_t i = 0; i < prims.size(); ++i) {
        const EdgePrim& e = geom.built().primitives()[i];
        CellPrim& c = prims[i];
        const float l = std::max(length(e.b - e.a), 1e-4f);
        c = CellPrim{{e.a.x, e.a.y}, {e.b.x, e.b.y}, {e.centre.x, e.centre.y}, {(e.b.x - e.a.x) / l, (e.b.y - e.a.y) / l},
                     {-(e.b.y - e.a.y) / l, (e.b.x - e.a.x) / l}, e.radius, e.turn, l, e.isArc, {0, 0, 0, 0}};
    }
    const float reach = cell * 0.70710677f * 2 + 0.05f;
    std::vector<bool> listedSomewhere(prims.size(), false);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const size_t ci = size_t(r * cols + c);
            const int32_t first = geom.layout().cellTable()[2 * ci];
            const int32_t count = geom.layout().cellTable()[2 * ci + 1];
            ASSERT_GE(count, 1) << "cell " << c << "," << r;
            const float px = g.originX + (float(c) + 0.5f) * cell, py = g.originY + (float(r) + 0.5f) * cell;
            float nearest = 1e30f;
            for (const CellPrim& p : prims) nearest = std::min(nearest, primDistance(p, px, py));
            std::vector<int32_t> listed;
            for (int32_t k = 0; k < count; ++k) listed.push_back(geom.layout().listTable()[size_t(first + k)]);
            for (size_t i = 0; i < prims.size(); ++i) {
                const float d = primDistance(prims[i], px, py);
                const bool inList = std::find(listed.begin(), listed.end(), int32_t(i)) != listed.end();
                EXPECT_EQ(inList, d <= nearest + reach) << "cell " << c << "," << r << " primitive " << i;
                if (d == nearest) {
                    EXPECT_TRUE(inList);
                }
                if (inList) listedSomewhere[i] = true;
            }
        }
    }
    // Every primitive is somewhere nearest, so none draws nothing; its shrunk quad still holds
    // its own chord.
    for (size_t i = 0; i < prims.size(); ++i) {
        EXPECT_TRUE(listedSomewhere[i]) << i;
        const QuadBox& q = geom.layout().quadBoxes()[i];
        EXPECT_LT(q.x0, 0.0f);
        EXPECT_GT(q.x1, prims[i].l);
    }
}

TEST(GridUnit, OneThreadAndEightThreadsBuildTheSameGrid) {
    // 9 x 7 windows of 16 px: about 150 x 120 px, over 4095 cells, so the rows are split.
    GeomPipeline one = latticeGeom(9, 7, 16, 3);
    GeomPipeline eight = latticeGeom(9, 7, 16, 3);
    one.setGridThreads(1);
    eight.setGridThreads(8);
    one.layoutBands(kRi, kRo);
    eight.layoutBands(kRi, kRo);
    ASSERT_EQ(one.layout().gridUnits(), 1);
    ASSERT_GT(one.layout().gridCells(), 4095);
    EXPECT_EQ(one.layout().cellTable(), eight.layout().cellTable());
    EXPECT_EQ(one.layout().listTable(), eight.layout().listTable());
    EXPECT_EQ(one.layout().gridRecords(), eight.layout().gridRecords());
    EXPECT_EQ(one.layout().bandInstances(), eight.layout().bandInstances());
    ASSERT_EQ(one.layout().quadBoxes().size(), eight.layout().quadBoxes().size());
    for (size_t i = 0; i < one.layout().quadBoxes().size(); ++i)
        EXPECT_EQ(std::memcmp(&one.layout().quadBoxes()[i], &eight.layout().quadBoxes()[i], sizeof(QuadBox)), 0) << i;
}

TEST(GridUnit, AnUnlistedPrimitiveGetsAnEmptyQuad) {
    // A corrupt primitive (not a number) is never nearest anywhere: its quad is emptied, so it
    // draws nothing, and the grid around it is still built.
    GeomPipeline geom;
    test::appendComb(geom, 0, 34, 0, 0);  // 33 candidates left besides the corrupt one
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<EdgePrim> prims = geom.built().primitives();
    prims[5].a = {nan, nan};
    prims[5].b = {nan, nan};
    geom.built().assign(std::move(prims), geom.built().ringSideLengths(), geom.built().primitiveRing());
    geom.layoutBands(kRi, kRo);
    ASSERT_EQ(geom.layout().gridUnits(), 1);
    const QuadBox& q = geom.layout().quadBoxes()[5];
    EXPECT_EQ(q.x0, 0.0f);
    EXPECT_EQ(q.x1, 0.0f);
    EXPECT_EQ(q.y0, 0.0f);
    EXPECT_EQ(q.y1, 0.0f);
    for (int32_t v : geom.layout().listTable()) EXPECT_NE(v, 5);
    EXPECT_FALSE(isEmpty(geom.layout().quadBoxes()[4]));
}

TEST(GridUnit, DeclinesWithoutChangingAnything) {
    GeomPipeline geom;
    test::appendComb(geom, 0, 33, 0, 0);
    geom.layoutBands(kRi, kRo);
    BandLayoutProbe::takeCells(geom.layout(), kMaxGridCells - 10, 1);  // 10 cells left
    const std::vector<QuadBox> before = geom.layout().quadBoxes();
    std::vector<QuadBox> boxes = before;
    const auto records = geom.layout().gridRecords();
    const int32_t units = geom.layout().gridUnits();
    EXPECT_FALSE(geom.gridUnit(0, 34, boxes)) << "the cell limit";
    BandLayoutProbe::takeCells(geom.layout(), 0, 0);
    EXPECT_FALSE(geom.gridUnit(3, 3, boxes)) << "an empty run";
    auto firstUnit = [&](int32_t unit) {
        std::vector<EdgePrim> prims = geom.built().primitives();
        prims[0].unit = unit;
        geom.built().assign(std::move(prims), geom.built().ringSideLengths(), geom.built().primitiveRing());
    };
    firstUnit(kMaxGridUnits);
    EXPECT_FALSE(geom.gridUnit(0, 1, boxes)) << "a unit without grid record";
    firstUnit(-1);
    EXPECT_FALSE(geom.gridUnit(0, 1, boxes)) << "a negative unit";
    firstUnit(0);
    std::vector<QuadBox> flat(boxes.size());  // four zeros: quads without area
    EXPECT_FALSE(geom.gridUnit(1, 2, flat)) << "quads without area";
    EXPECT_EQ(geom.layout().gridUnits(), units);
    EXPECT_EQ(geom.layout().gridRecords(), records);
    EXPECT_TRUE(geom.layout().cellTable().empty());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(std::memcmp(&boxes[i], &before[i], sizeof(QuadBox)), 0);
}

TEST(GridUnit, CellLimitMakesLaterUnitsFallBackToNeighbourLists) {
    // Identical combs in units 0, 1, 2, ...: every grid has the same number of cells, so the
    // limit lets floor(1048576 / cells) of them have one.
    GeomPipeline geom;
    const int units = 30;
    for (int u = 0; u < units; ++u) test::appendComb(geom, u, 33, 0, 0);
    geom.layoutBands(kRi, kRo);
    const int64_t perGrid = int64_t(geom.layout().gridRecords()[3]) * int64_t(geom.layout().gridRecords()[4]);
    ASSERT_GT(perGrid, 0);
    const int64_t gridded = kMaxGridCells / perGrid;
    ASSERT_LT(gridded, units) << "the scene must reach the limit";
    EXPECT_EQ(geom.layout().gridUnits(), gridded);
    EXPECT_EQ(geom.layout().gridCells(), gridded * perGrid);
    for (int u = 0; u < units; ++u) {
        SCOPED_TRACE(u);
        const size_t longOne = size_t(u) * 34;
        if (u < gridded) {
            EXPECT_GT(geom.layout().gridRecords()[size_t(u) * 8 + 2], 0.0f);
            EXPECT_EQ(geom.layout().gridRecords()[size_t(u) * 8 + 5], float(u * perGrid)) << "first cell";
            EXPECT_EQ(geom.layout().neighbourCount()[longOne], 0);
        } else {
            EXPECT_EQ(geom.layout().gridRecords()[size_t(u) * 8 + 2], 0.0f);
            EXPECT_EQ(geom.layout().neighbourCount()[longOne], kMaxNeighbours);
        }
    }
}

}  // namespace
}  // namespace fx
