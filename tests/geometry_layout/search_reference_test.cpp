// The layout's candidate search and the cell grid's per-cell search against plain searches written
// here: every other primitive of the unit for the candidates, and a walk of the box tree from its
// root for every cell. The fast paths must give the same lists, tables and extents bit for bit on
// lattices, ragged rings, the slices' limits (8192 primitives, 1024 units) and the real host files.
// (A grid's larger limits are many small cells of a few primitives each: no complex unit.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cell_grid.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "slices/advanced_output.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

// ---- the candidate search, every pair of a unit -------------------------------------------------

struct Box {
    float minX, minY, maxX, maxY;
};
Box chordBoxOf(const EdgePrim& p) {
    return {std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y), std::max(p.a.x, p.b.x), std::max(p.a.y, p.b.y)};
}

// Checks the neighbour lists of every unit run against the candidates found among all other
// primitives of the run. A run with a primitive of more than 32 candidates that got a grid must
// have empty lists; every other run the 32 nearest. Answers the number of runs that got a grid.
int expectCandidatesOfEveryPair(const GeomPipeline& g, float ri, float ro) {
    const std::vector<EdgePrim>& edges = g.built().primitives();
    const std::vector<UnitInfo>& units = g.built().units();
    const int32_t n = int32_t(edges.size());
    int grids = 0, mismatches = 0;
    std::vector<std::pair<float, int32_t>> found;
    for (int32_t first = 0; first < n;) {
        const int32_t unit = edges[size_t(first)].unit;
        int32_t last = first;
        while (last < n && edges[size_t(last)].unit == unit) ++last;
        std::vector<std::vector<int32_t>> lists(size_t(last - first));
        bool complex = false;
        for (int32_t s = first; s < last; ++s) {
            const EdgePrim& ps = edges[size_t(s)];
            const UnitInfo* u = (ps.unit >= 0 && size_t(ps.unit) < units.size()) ? &units[size_t(ps.unit)] : nullptr;
            const BandReach reach = bandReach(ps, u, ri, ro);
            const float R = candidateRadius(ps, reach, ro);
            const float grow = ps.bulge + R + 64.0f;
            const Box own = chordBoxOf(ps);
            const Box search{own.minX - grow, own.minY - grow, own.maxX + grow, own.maxY + grow};
            found.clear();
            for (int32_t w = first; w < last; ++w) {
                if (w == s) continue;
                const Box b = chordBoxOf(edges[size_t(w)]);
                if (!(b.minX <= search.maxX && search.minX <= b.maxX && b.minY <= search.maxY && search.minY <= b.maxY))
                    continue;
                const float gap = chordGap(ps, edges[size_t(w)]);
                if (gap <= R) found.push_back({gap, w});
            }
            std::sort(found.begin(), found.end());
            if (found.size() > 32) complex = true;
            for (size_t k = 0; k < found.size() && k < 32; ++k) lists[size_t(s - first)].push_back(found[k].second);
        }
        const bool gridded = unit >= 0 && unit < kMaxGridUnits &&
                             g.layout().gridRecords()[size_t(unit) * kUnitGridFloats + 2] > 0.0f;
        EXPECT_TRUE(complex || !gridded) << "unit " << unit << " got a grid without being complex";
        if (gridded) ++grids;
        for (int32_t s = first; s < last && mismatches < 5; ++s) {
            const std::vector<int32_t> want = gridded ? std::vector<int32_t>{} : lists[size_t(s - first)];
            const auto listBegin = g.layout().neighbours().begin() + std::ptrdiff_t(size_t(s) * kMaxNeighbours);
            const std::vector<int32_t> got(listBegin, listBegin + g.layout().neighbourCount()[size_t(s)]);
            if (got != want) {
                ++mismatches;
                ADD_FAILURE() << "primitive " << s << " of unit " << unit << ": " << got.size() << " neighbours, want "
                              << want.size();
            }
        }
        first = last;
    }
    EXPECT_EQ(mismatches, 0);
    return grids;
}

// ---- the cell search, a walk of the box tree from the root for every cell ---------------------------

float plainBoxDistance(const float* box, float px, float py) {
    const float dx = std::max({px - box[2], box[0] - px, 0.0f});
    const float dy = std::max({py - box[3], box[1] - py, 0.0f});
    return std::sqrt(dx * dx + dy * dy);
}

struct PlainGrid {
    std::vector<int32_t> cellTable, listTable;
    std::vector<float> alongMin, alongMax, acrossMin, acrossMax;
};

// The grid of one run, cell by cell in bands of rows as `threads` threads split them; the list
// table grows band after band, which is what the merge of separate bands gives.
PlainGrid plainGrid(const std::vector<CellPrim>& prims, const GridShape& sh, int32_t firstIndex, int32_t threads) {
    const int32_t n = int32_t(prims.size());
    BoxTree tree;
    tree.build(prims);
    const float reach = sh.cellSize * 0.70710677f * 2.0f + 0.05f;
    PlainGrid out;
    out.alongMin.assign(size_t(n), 1e30f);
    out.alongMax.assign(size_t(n), -1e30f);
    out.acrossMin.assign(size_t(n), 1e30f);
    out.acrossMax.assign(size_t(n), -1e30f);
    struct Hit {
        int32_t local;
        float d;
    };
    std::vector<Hit> found;
    const int32_t T = gridThreadCount(int64_t(sh.columns) * sh.rows, sh.rows, threads);
    for (int32_t t = 0; t < T; ++t) {
        const int32_t row0 = int32_t(int64_t(sh.rows) * t / T), row1 = int32_t(int64_t(sh.rows) * (t + 1) / T);
        int32_t hint = -1, rowStartHint = -1;
        for (int32_t r = row0; r < row1; ++r) {
            for (int32_t c = 0; c < sh.columns; ++c) {
                if (c == 0 && r > row0) hint = rowStartHint;
                const float px = sh.originX + (float(c) + 0.5f) * sh.cellSize;
                const float py = sh.originY + (float(r) + 0.5f) * sh.cellSize;
                float f = 1e30f;
                if (hint >= 0) {
                    f = primDistance(prims[size_t(hint)], px, py);
                } else {
                    for (const CellPrim& p : prims) f = std::min(f, primDistance(p, px, py));
                }
                const float g = f + reach;
                found.clear();
                std::vector<int32_t> stack{0};
                while (!stack.empty()) {
                    const BoxNode node = tree.nodes[size_t(stack.back())];
                    stack.pop_back();
                    if (plainBoxDistance(&node.minX, px, py) > g) continue;
                    if (node.left >= 0) {
                        stack.push_back(node.left);
                        stack.push_back(node.right);
                        continue;
                    }
                    for (int32_t k = node.first; k < node.first + node.count; ++k) {
                        const int32_t local = tree.order[size_t(k)];
                        if (plainBoxDistance(prims[size_t(local)].box, px, py) > g) continue;
                        const float d = primDistance(prims[size_t(local)], px, py);
                        if (d <= g) found.push_back({local, d});
                    }
                }
                const int32_t firstEntry = int32_t(out.listTable.size());
                int32_t count = 0;
                if (found.empty()) {
                    hint = -1;
                } else {
                    Hit nearest = found[0];
                    for (const Hit& x : found)
                        if (x.d < nearest.d || (x.d == nearest.d && x.local < nearest.local)) nearest = x;
                    hint = nearest.local;
                    for (const Hit& x : found) {
                        if (!(x.d <= nearest.d + reach)) continue;
                        out.listTable.push_back(firstIndex + x.local);
                        count += 1;
                        const CellPrim& p = prims[size_t(x.local)];
                        const float vx = px - p.a[0], vy = py - p.a[1];
                        const float along = p.dir[0] * vx + p.dir[1] * vy;
                        const float across = p.normal[0] * vx + p.normal[1] * vy;
                        const float h = 0.5f * sh.cellSize * (std::fabs(p.dir[0]) + std::fabs(p.dir[1]));
                        const size_t i = size_t(x.local);
                        out.alongMin[i] = std::min(out.alongMin[i], along - h);
                        out.alongMax[i] = std::max(out.alongMax[i], along + h);
                        out.acrossMin[i] = std::min(out.acrossMin[i], across - h);
                        out.acrossMax[i] = std::max(out.acrossMax[i], across + h);
                    }
                }
                out.cellTable.push_back(firstEntry);
                out.cellTable.push_back(count);
                if (c == 0) rowStartHint = hint;
            }
        }
    }
    return out;
}

std::vector<CellPrim> cellPrimsOf(const GeomPipeline& g, int32_t first, int32_t last) {
    std::vector<CellPrim> prims;
    for (int32_t i = first; i < last; ++i) {
        const EdgePrim& e = g.built().primitives()[size_t(i)];
        const float l = std::max(length(e.b - e.a), 1e-4f);
        CellPrim c{};
        c.a[0] = e.a.x, c.a[1] = e.a.y, c.b[0] = e.b.x, c.b[1] = e.b.y;
        c.centre[0] = e.centre.x, c.centre[1] = e.centre.y;
        c.dir[0] = (e.b.x - e.a.x) / l, c.dir[1] = (e.b.y - e.a.y) / l;
        c.normal[0] = -c.dir[1], c.normal[1] = c.dir[0];
        c.radius = e.radius, c.turn = e.turn, c.l = l, c.isArc = e.isArc;
        c.box[0] = std::min(e.a.x, e.b.x) - e.bulge;
        c.box[1] = std::min(e.a.y, e.b.y) - e.bulge;
        c.box[2] = std::max(e.a.x, e.b.x) + e.bulge;
        c.box[3] = std::max(e.a.y, e.b.y) + e.bulge;
        prims.push_back(c);
    }
    return prims;
}

template <typename T>
bool sameBits(const std::vector<T>& x, const std::vector<T>& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0);
}

// Builds the grid of the run first .. last - 1 of g (quads as the layout makes them for ri, ro)
// with the given threads and compares it with the plain one. Answers the cells compared.
int64_t expectGridOfPlainSearch(const GeomPipeline& g, int32_t first, int32_t last, float ri, float ro, int32_t threads) {
    const std::vector<EdgePrim>& edges = g.built().primitives();
    const std::vector<UnitInfo>& units = g.built().units();
    const std::vector<CellPrim> prims = cellPrimsOf(g, first, last);
    std::vector<QuadBox> quads;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int32_t i = first; i < last; ++i) {
        const EdgePrim& p = edges[size_t(i)];
        const UnitInfo* u = (p.unit >= 0 && size_t(p.unit) < units.size()) ? &units[size_t(p.unit)] : nullptr;
        quads.push_back(quadBoxOf(p, bandReach(p, u, ri, ro), ro));
        const CellPrim& c = prims[size_t(i - first)];
        for (float x : {quads.back().x0, quads.back().x1}) {
            for (float y : {quads.back().y0, quads.back().y1}) {
                const float cx = c.a[0] + c.dir[0] * x + c.normal[0] * y;
                const float cy = c.a[1] + c.dir[1] * x + c.normal[1] * y;
                minX = std::min(minX, cx), maxX = std::max(maxX, cx);
                minY = std::min(minY, cy), maxY = std::max(maxY, cy);
            }
        }
    }
    GridShape shape;
    if (!gridShapeFor(minX, minY, maxX, maxY, kMaxGridCells, shape)) {
        ADD_FAILURE() << "no grid shape";
        return 0;
    }
    const PlainGrid want = plainGrid(prims, shape, first, threads);
    std::vector<int32_t> cellTable, listTable;
    CellGridResult got;
    if (!buildCellGrid(prims, quads.data(), first, threads, cellTable, listTable, got)) {
        ADD_FAILURE() << "grid declined";
        return 0;
    }
    EXPECT_EQ(got.shape.columns, shape.columns);
    EXPECT_EQ(got.shape.rows, shape.rows);
    EXPECT_TRUE(sameBits(cellTable, want.cellTable)) << "cell table";
    EXPECT_TRUE(sameBits(listTable, want.listTable)) << "list table: " << listTable.size() << " entries, want "
                                                     << want.listTable.size();
    EXPECT_TRUE(sameBits(got.alongMin, want.alongMin) && sameBits(got.alongMax, want.alongMax) &&
                sameBits(got.acrossMin, want.acrossMin) && sameBits(got.acrossMax, want.acrossMax))
        << "extents";
    return int64_t(shape.columns) * shape.rows;
}

// ---- scenes ------------------------------------------------------------------------------------------

constexpr float kRi = 11.641532f;  // quantiseReach(10)
constexpr float kRo = 7.4505806f;  // quantiseReach(6)
const float kWideRi = quantiseReach(60.0f), kWideRo = quantiseReach(40.0f);

TEST(SearchReference, CandidatesOnLatticesRingsAndTheLimits) {
    struct Case {
        std::string name;
        GeomPipeline geom;
        int gridsAtLeast;
    };
    std::vector<Case> cases;
    cases.push_back({"rounded lattice 16 x 10", test::built(test::joined(1920, 1080, 6), test::latticeSet(16, 10, 24, 4, 20, 20, 1920, 1080).get()), 1});
    cases.push_back({"lattice at the limit, 8124 primitives",
                     test::built(test::joined(1920, 1080, 6), test::latticeSet(26, 26, 36, 4, 20, 20, 1920, 1080).get()), 1});
    cases.push_back({"1024 octagons, 8192 primitives", test::built(test::requestFor(1280, 1280), test::octagonSet(1024, 1280, 1280).get()), 0});
    {
        GeomRequest r = test::requestFor(1920, 1080);
        r.mode = kModeGrid;
        r.gridCols = r.gridRows = 32;
        r.cornerRadius = 10;
        cases.push_back({"32 x 32 grid, 1024 units", test::built(r, nullptr), 0});
    }
    {
        GeomPipeline ring;
        test::appendRaggedRing(ring, 3000, 0, 960, 540, 400.0f, 99u);
        cases.push_back({"ragged ring of 3000", std::move(ring), 0});
        GeomPipeline declined;
        // A unit beyond the last grid record: complex, declined, and every list is the 32 nearest.
        test::appendRaggedRing(declined, 3000, kMaxGridUnits, 960, 540, 400.0f, 99u);
        cases.push_back({"ragged ring of 3000 without a grid", std::move(declined), 0});
    }
    for (Case& c : cases) {
        for (const auto& [ri, ro] : {std::pair{kRi, kRo}, std::pair{kWideRi, kWideRo}}) {
            SCOPED_TRACE(c.name + " ri " + std::to_string(ri));
            c.geom.setGridThreads(2);
            c.geom.layoutBands(ri, ro);
            const int grids = expectCandidatesOfEveryPair(c.geom, ri, ro);
            EXPECT_GE(grids, c.gridsAtLeast);
        }
    }
}

// A small run measures each pair once for both of its primitives. Where a chord has an end that is
// not a number or is infinite, its distance to another can be a number one way round and NaN the
// other (the least of two values keeps the first against a NaN): each order must keep its own.
TEST(SearchReference, CandidatesOfChordsWithEndsThatAreNotNumbers) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t at;  // which primitive of the ring of 12
        Vec2 a, b;
    } cases[] = {
        {"one end at infinity", 5, {kInf, 0.0f}, {450.0f, 505.0f}},
        {"one end at minus infinity", 5, {450.0f, 505.0f}, {-kInf, 3.0f}},
        {"one end not a number", 7, {520.0f, kNaN}, {455.0f, 505.0f}},
        {"both ends at infinity", 2, {kInf, kInf}, {-kInf, kInf}},
        {"a point chord at infinity", 9, {kInf, 0.0f}, {kInf, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeomPipeline g;
        test::appendRaggedRing(g, 12, 0, 500.0f, 500.0f, 60.0f, 7u);
        std::vector<EdgePrim> prims = g.built().primitives();
        ASSERT_EQ(prims.size(), 12u);
        // A short chord beside the odd one, so that some pair has a number one way round.
        prims[0].a = {449.0f, 505.0f};
        prims[0].b = {450.0f, 505.0f};
        prims[size_t(c.at)].a = c.a;
        prims[size_t(c.at)].b = c.b;
        g.built().assign(std::move(prims), g.built().ringSideLengths(), g.built().primitiveRing());
        for (const auto& [ri, ro] : {std::pair{kRi, kRo}, std::pair{kWideRi, kWideRo}}) {
            g.layoutBands(ri, ro);
            EXPECT_EQ(expectCandidatesOfEveryPair(g, ri, ro), 0);
        }
    }
}

TEST(SearchReference, CandidatesOfTheRealFiles) {
    FX_REQUIRE_FIXTURES();
    int files = 0, grids = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::fixturesDir())) {
        if (entry.path().extension() != ".xml") continue;
        SliceSet set;
        if (!parseAdvancedOutput(test::readFile(entry.path()), set) || set.slices.empty()) continue;
        ++files;
        for (int32_t merge : {kMergeOff, kMergeJoin}) {
            for (float radius : {0.0f, 12.0f}) {
                SCOPED_TRACE(entry.path().filename().string() + " merge " + std::to_string(merge) + " radius " +
                             std::to_string(radius));
                GeomRequest r = test::requestFor(1920, 1080);
                r.merge = merge;
                r.cornerRadius = radius;
                GeomPipeline g = test::built(r, &set);
                for (const auto& [ri, ro] : {std::pair{kRi, kRo}, std::pair{kWideRi, kWideRo}}) {
                    g.layoutBands(ri, ro);
                    grids += expectCandidatesOfEveryPair(g, ri, ro);
                }
            }
        }
    }
    EXPECT_GE(files, 3);
    EXPECT_GT(grids, 0) << "the wide reaches make some real unit complex";
}

TEST(SearchReference, CellGridsOnLatticesRingsAndTheLimit) {
    GeomPipeline lattice = test::built(test::joined(1920, 1080, 6), test::latticeSet(16, 10, 24, 4, 20, 20, 1920, 1080).get());
    GeomPipeline limit = test::built(test::joined(1920, 1080, 6), test::latticeSet(26, 26, 36, 4, 20, 20, 1920, 1080).get());
    ASSERT_EQ(limit.built().primitives().size(), 8124u);
    GeomPipeline ring;
    test::appendRaggedRing(ring, 3000, 0, 960, 540, 400.0f, 99u);
    GeomPipeline small = test::built(test::joined(400, 300, 0), test::latticeSet(4, 3, 14, 3, 20, 20, 400, 300).get());
    // Primitives whose boxes are not numbers (a bulge that is not one): their own box test never
    // skips them, only the tree nodes above them can, and the tree places them anywhere.
    GeomPipeline broken[3];
    for (int k = 0; k < 3; ++k) {
        test::appendRaggedRing(broken[k], 400, 0, 500, 500, 400.0f, 99u);
        const size_t every = k == 0 ? 2 : k == 1 ? 5 : 37;
        std::vector<EdgePrim> prims = broken[k].built().primitives();
        for (size_t i = 0; i < prims.size(); i += every) prims[i].bulge = std::numeric_limits<float>::quiet_NaN();
        broken[k].built().assign(std::move(prims), broken[k].built().ringSideLengths(),
                                 broken[k].built().primitiveRing());
    }

    struct Case {
        const char* name;
        const GeomPipeline* geom;
        float ri, ro;
        int32_t threads;
    } cases[] = {
        {"rounded lattice, 1 thread", &lattice, kRi, kRo, 1},
        {"rounded lattice, 2 threads", &lattice, kRi, kRo, 2},
        {"rounded lattice, wide reaches, 8 threads", &lattice, kWideRi, kWideRo, 8},
        {"lattice at the limit, 1 thread", &limit, kRi, kRo, 1},
        {"lattice at the limit, wide reaches, 2 threads", &limit, kWideRi, kWideRo, 2},
        {"ragged ring, 1 thread", &ring, kRi, kRo, 1},
        {"ragged ring, wide reaches, 2 threads", &ring, kWideRi, kWideRo, 2},
        {"small lattice, cells of 1 px", &small, kRi, kRo, 1},
        {"every second box not a number", &broken[0], kRi, kRo, 2},
        {"every fifth box not a number", &broken[1], kRi, kRo, 1},
        {"every 37th box not a number", &broken[2], kRi, kRo, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = int32_t(c.geom->built().primitives().size());
        EXPECT_GT(expectGridOfPlainSearch(*c.geom, 0, n, c.ri, c.ro, c.threads), 0);
    }
}

TEST(SearchReference, CellGridsOfTheRealFiles) {
    FX_REQUIRE_FIXTURES();
    int64_t cells = 0;
    for (const char* name : {"arena7_13_4screens_polygons_disabled.xml", "arena7_17_tall4000x8800_led_slices.xml",
                             "arena7_22_dmx_3screens_rotated.xml"}) {
        SliceSet set;
        ASSERT_TRUE(parseAdvancedOutput(test::readFile(test::fixturesDir() / name), set)) << name;
        for (int32_t merge : {kMergeOff, kMergeJoin}) {
            SCOPED_TRACE(std::string(name) + " merge " + std::to_string(merge));
            GeomRequest r = test::requestFor(1920, 1080);
            r.merge = merge;
            r.cornerRadius = 12;
            const GeomPipeline g = test::built(r, &set);
            // The three largest units of the file.
            std::vector<std::pair<int32_t, int32_t>> runs;
            for (int32_t first = 0; first < int32_t(g.built().primitives().size());) {
                int32_t last = first;
                const std::vector<EdgePrim>& edges = g.built().primitives();
                while (last < int32_t(edges.size()) && edges[size_t(last)].unit == edges[size_t(first)].unit) ++last;
                runs.push_back({first, last});
                first = last;
            }
            std::sort(runs.begin(), runs.end(), [](auto x, auto y) { return x.second - x.first > y.second - y.first; });
            for (size_t k = 0; k < runs.size() && k < 3; ++k)
                cells += expectGridOfPlainSearch(g, runs[k].first, runs[k].second, kWideRi, kWideRo, 2);
        }
    }
    EXPECT_GT(cells, 0);
}

TEST(SearchReference, AKeptLayoutGivesWhatAFreshOneGives) {
    // The working memory kept between layouts (an animated reach) must not leak into the next one:
    // alternating reaches on one object give what a fresh object gives for each.
    auto set = test::latticeSet(16, 10, 24, 4, 20, 20, 1920, 1080);
    GeomPipeline kept = test::built(test::joined(1920, 1080, 6), set.get());
    kept.setGridThreads(2);
    for (int round = 0; round < 3; ++round) {
        for (const auto& [ri, ro] : {std::pair{kWideRi, kWideRo}, std::pair{kRi, kRo}}) {
            GeomPipeline fresh = test::built(test::joined(1920, 1080, 6), set.get());
            fresh.setGridThreads(2);
            fresh.layoutBands(ri, ro);
            kept.layoutBands(ri, ro);
            SCOPED_TRACE("round " + std::to_string(round) + " ri " + std::to_string(ri));
            EXPECT_TRUE(sameBits(kept.layout().cellTable(), fresh.layout().cellTable()));
            EXPECT_TRUE(sameBits(kept.layout().listTable(), fresh.layout().listTable()));
            EXPECT_TRUE(sameBits(kept.layout().bandInstances(), fresh.layout().bandInstances()));
            EXPECT_EQ(kept.layout().neighbours(), fresh.layout().neighbours());
            EXPECT_EQ(kept.layout().gridRecords(), fresh.layout().gridRecords());
        }
    }
}

// The quads of the run first .. last - 1 of g as the layout makes them for ri, ro.
std::vector<QuadBox> quadsOf(const GeomPipeline& g, int32_t first, int32_t last, float ri, float ro) {
    std::vector<QuadBox> quads;
    for (int32_t i = first; i < last; ++i) {
        const EdgePrim& p = g.built().primitives()[size_t(i)];
        const std::vector<UnitInfo>& units = g.built().units();
        const UnitInfo* u = (p.unit >= 0 && size_t(p.unit) < units.size()) ? &units[size_t(p.unit)] : nullptr;
        quads.push_back(quadBoxOf(p, bandReach(p, u, ri, ro), ro));
    }
    return quads;
}

TEST(SearchReference, KeptTreesFollowThePrimitives) {
    // One working memory through a sequence of grids: the same primitives at other reaches (the
    // tree is taken as kept), one primitive moved by half a pixel or turned into NaN (a new tree),
    // two runs in turn, and more runs than trees are kept. Every grid must be the one a fresh
    // working memory builds, and the plain walk's.
    GeomPipeline lattice = test::built(test::joined(400, 300, 6), test::latticeSet(6, 4, 30, 4, 20, 20, 400, 300).get());
    GeomPipeline ring;
    test::appendRaggedRing(ring, 600, 0, 200, 150, 120.0f, 7u);
    const int32_t nl = int32_t(lattice.built().primitives().size());
    const int32_t nr = int32_t(ring.built().primitives().size());
    const std::vector<CellPrim> latticePrims = cellPrimsOf(lattice, 0, nl);
    std::vector<CellPrim> moved = latticePrims;
    for (int k = 0; k < 2; ++k) moved[7].a[k] += 0.5f, moved[7].b[k] += 0.5f, moved[7].box[k] += 0.5f, moved[7].box[k + 2] += 0.5f;
    std::vector<CellPrim> broken = latticePrims;
    broken[11].box[0] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<CellPrim> ringPrims = cellPrimsOf(ring, 0, nr);

    struct Step {
        const char* name;
        const std::vector<CellPrim>* prims;
        std::vector<QuadBox> quads;
        int32_t treesBuilt;  // after the step
    };
    const std::vector<QuadBox> latticeNear = quadsOf(lattice, 0, nl, kRi, kRo);
    const std::vector<QuadBox> latticeWide = quadsOf(lattice, 0, nl, kWideRi, kWideRo);
    const std::vector<QuadBox> ringNear = quadsOf(ring, 0, nr, kRi, kRo);
    const std::vector<QuadBox> ringWide = quadsOf(ring, 0, nr, kWideRi, kWideRo);
    std::vector<Step> steps = {
        {"lattice", &latticePrims, latticeNear, 1},
        {"lattice, wide reaches", &latticePrims, latticeWide, 1},
        {"lattice again", &latticePrims, latticeNear, 1},
        {"one primitive moved", &moved, latticeNear, 2},
        {"one box not a number", &broken, latticeNear, 3},
        {"ring", &ringPrims, ringNear, 4},
        {"lattice between ring grids", &latticePrims, latticeWide, 4},
        {"ring, wide reaches", &ringPrims, ringWide, 4},
        {"moved again", &moved, latticeWide, 4},
    };
    // Runs that differ in one primitive each, more than are kept: each is built anew in turn.
    std::vector<std::vector<CellPrim>> many(size_t(kKeptTrees) + 1, latticePrims);
    for (size_t k = 0; k < many.size(); ++k) many[k][k].box[2] += 1.0f;
    for (int round = 0; round < 2; ++round)
        for (size_t k = 0; k < many.size(); ++k)
            steps.push_back({"one of many", &many[k], latticeNear, 4 + round * int32_t(many.size()) + int32_t(k) + 1});

    CellGridScratch kept;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        kept.prims = *s.prims;
        std::vector<int32_t> keptCells, keptList;
        ASSERT_TRUE(buildCellGrid(kept, s.quads.data(), 3, 2, keptCells, keptList));
        EXPECT_EQ(kept.treesBuilt, s.treesBuilt);
        EXPECT_LE(kept.keptTrees(), size_t(kKeptTrees));
        std::vector<int32_t> freshCells, freshList;
        CellGridResult fresh;
        ASSERT_TRUE(buildCellGrid(*s.prims, s.quads.data(), 3, 2, freshCells, freshList, fresh));
        EXPECT_TRUE(sameBits(keptCells, freshCells));
        EXPECT_TRUE(sameBits(keptList, freshList));
        EXPECT_TRUE(sameBits(kept.result.alongMin, fresh.alongMin) && sameBits(kept.result.alongMax, fresh.alongMax) &&
                    sameBits(kept.result.acrossMin, fresh.acrossMin) && sameBits(kept.result.acrossMax, fresh.acrossMax));
        const PlainGrid want = plainGrid(*s.prims, kept.result.shape, 3, 2);
        EXPECT_TRUE(sameBits(keptCells, want.cellTable));
        EXPECT_TRUE(sameBits(keptList, want.listTable));
    }
}

TEST(SearchReference, AKeptLayoutFollowsAChangedPrimitive) {
    // Through the layout: one object lays out, then one primitive of its unit changes (a rebuild
    // that moved it) and it lays out again; a fresh object with the changed primitives must give
    // the same tables.
    auto set = test::latticeSet(16, 10, 24, 4, 20, 20, 1920, 1080);
    GeomPipeline kept = test::built(test::joined(1920, 1080, 6), set.get());
    kept.setGridThreads(2);
    kept.layoutBands(kRi, kRo);
    ASSERT_EQ(kept.layout().gridUnits(), 1);
    std::vector<EdgePrim> prims = kept.built().primitives();
    prims[100].a.x += 0.25f;
    prims[100].b.x += 0.25f;
    kept.built().assign(prims, kept.built().ringSideLengths(), kept.built().primitiveRing());
    GeomPipeline fresh = test::built(test::joined(1920, 1080, 6), set.get());
    fresh.built().assign(prims, fresh.built().ringSideLengths(), fresh.built().primitiveRing());
    fresh.setGridThreads(2);
    for (const auto& [ri, ro] : {std::pair{kRi, kRo}, std::pair{kWideRi, kWideRo}}) {
        kept.layoutBands(ri, ro);
        fresh.layoutBands(ri, ro);
        EXPECT_TRUE(sameBits(kept.layout().cellTable(), fresh.layout().cellTable()));
        EXPECT_TRUE(sameBits(kept.layout().listTable(), fresh.layout().listTable()));
        EXPECT_TRUE(sameBits(kept.layout().bandInstances(), fresh.layout().bandInstances()));
        EXPECT_EQ(kept.layout().gridRecords(), fresh.layout().gridRecords());
    }
}

}  // namespace
}  // namespace fx
