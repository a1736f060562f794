// The four float textures read back from a real GL context: rows, texel layouts, grid records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ffgl/gl_table.h"
#include "geometry/edge_texels.h"
#include "geometry/band_renderer.h"
#include "geometry/pattern_fit.h"
#include "geometry/slice_geom.h"
#include "tests/geometry_layout/band_layout_probe.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/gl_context.h"

namespace fx {
namespace {

constexpr float kSentinel = -12345.5f;  // no field of the scenes below takes this value

std::vector<float> readTexture(const GlTexture& tex, uint32_t format, int channels) {
    std::vector<float> texels(size_t(tex.width) * size_t(tex.height) * size_t(channels), -99.0f);
    gl.bindTexture(GL_TEXTURE_2D, tex.id);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.getTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, texels.data());
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.bindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// Edge texel i of primitive k, as 4 floats.
const float* edgeTexel(const std::vector<float>& t, int k, int i) { return &t[size_t(16 * k + i) * 4]; }

void expectTexel(const float* t, float x, float y, float z, float w, const char* what) {
    EXPECT_FLOAT_EQ(t[0], x) << what;
    EXPECT_FLOAT_EQ(t[1], y) << what;
    EXPECT_FLOAT_EQ(t[2], z) << what;
    EXPECT_FLOAT_EQ(t[3], w) << what;
}

class TextureTest : public test::GlTest {
protected:
    void TearDown() override { geom.releaseGL(); }
    // Fills the whole edge texture with kSentinel, so that rows left alone show.
    void paintSentinel() {
        const GlTexture& edge = geom.renderer().edgeTex();
        std::vector<float> all(size_t(edge.width) * size_t(edge.height) * 4, kSentinel);
        gl.bindTexture(GL_TEXTURE_2D, edge.id);
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, edge.width, edge.height, GL_RGBA, GL_FLOAT, all.data());
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.bindTexture(GL_TEXTURE_2D, 0);
    }
    void layoutAndWrite(const GeomRequest& req) {
        geom.layoutBands(quantiseReach(req.reachIn), quantiseReach(req.reachOut));
        geom.writeEdges(req);
    }
    SliceGeom geom;
};

TEST_F(TextureTest, EdgeTextureUploadsOnlyTheRowsThatHoldPrimitives) {
    geom.initGL();
    ASSERT_NE(geom.renderer().edgeTex().id, 0u);
    EXPECT_EQ(geom.renderer().edgeTex().width, 256);
    EXPECT_EQ(geom.renderer().edgeTex().height, 513);  // 512 and one row off the power of two
    EXPECT_EQ(geom.renderer().edgeTex().internalFormat, GL_RGBA32F);
    const GeomRequest req = test::requestFor(4000, 100);

    struct Case {
        int teeth;          // a comb of teeth + 1 primitives; -1: no primitives at all
        int rowsWritten;
    } cases[] = {{-1, 1}, {15, 1}, {16, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.teeth);
        geom.build(req, nullptr);  // resets the lists
        geom.built().assign({});
        if (c.teeth >= 0) test::appendComb(geom, 0, c.teeth, 0, 0);
        paintSentinel();
        layoutAndWrite(req);
        const std::vector<float> t = readTexture(geom.renderer().edgeTex(), GL_RGBA, 4);
        const size_t rowFloats = 256 * 4;
        for (int row = 0; row < 4; ++row) {
            const bool written = row < c.rowsWritten;
            const float* r = &t[size_t(row) * rowFloats];
            if (!written) {
                for (size_t i = 0; i < rowFloats; ++i) ASSERT_EQ(r[i], kSentinel) << "row " << row;
                continue;
            }
            // Written rows hold the primitives and zeros after them, never the sentinel.
            for (size_t i = 0; i < rowFloats; ++i) ASSERT_NE(r[i], kSentinel) << "row " << row;
        }
        if (c.teeth == 16) {
            // The 17th primitive starts row 1 at column 0: the last tooth, 10 px long at y = 5.
            expectTexel(&t[rowFloats], 1510, 5, 1520, 5, "primitive 16, texel 0");
            for (size_t i = 64; i < rowFloats; ++i) ASSERT_EQ(t[rowFloats + i], 0.0f);
        }
        if (c.teeth == -1) {
            for (size_t i = 0; i < rowFloats; ++i) ASSERT_EQ(t[i], 0.0f);
        }
    }
}

TEST_F(TextureTest, EightThousandOneHundredNinetyTwoPrimitivesFillAllRows) {
    geom.initGL();
    const GeomRequest req = test::requestFor(1280, 1280);
    auto set = test::octagonSet(1024, 1280, 1280);
    geom.build(req, set.get());
    ASSERT_EQ(geom.built().primitives().size(), 8192u);
    paintSentinel();
    layoutAndWrite(req);
    const std::vector<float> t = readTexture(geom.renderer().edgeTex(), GL_RGBA, 4);
    for (size_t i = 0; i < size_t(512) * 256 * 4; ++i) ASSERT_NE(t[i], kSentinel) << "float " << i;
    // The last primitive: row 511, column 240.
    const EdgePrim& last = geom.built().primitives()[8191];
    const float* t0 = &t[(511 * 256 + 240) * 4];
    expectTexel(t0, last.a.x, last.a.y, last.b.x, last.b.y, "primitive 8191, texel 0");
    EXPECT_FLOAT_EQ(edgeTexel(t, 8191, 2)[0], 8190.0f) << "prev";
    EXPECT_FLOAT_EQ(edgeTexel(t, 8191, 2)[1], 8184.0f) << "next: its ring's first";
}

TEST_F(TextureTest, AGridBeyondTheSlicesLimitGrowsTheEdgeTextureInSteps) {
    geom.initGL();
    GeomRequest req = test::requestFor(1024, 1024);
    req.mode = kModeGrid;
    req.cornerRadius = 5;  // 12 primitives a cell
    struct Case {
        int side;      // columns and rows
        int height;    // edge texture rows afterwards
    } cases[] = {
        {26, 513},   // 676 cells, 8112 primitives: the texture as made
        {32, 1025},  // 12288 primitives, 768 rows: one step up, one row off the power of two
        {40, 1536},  // 19200 primitives, 1200 rows: two steps up
        {48, 2049},  // 27648 primitives, 1728 rows: four steps up, off the power of two
        {64, 3072},  // 49152 primitives: the tallest
        {8, 3072},   // fewer cells again: the texture stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        req.gridCols = req.gridRows = c.side;
        geom.build(req, nullptr);
        const int32_t n = geom.primitiveCount();
        ASSERT_EQ(n, c.side * c.side * 12);
        layoutAndWrite(req);
        EXPECT_EQ(geom.renderer().edgeTex().height, c.height);
        const std::vector<float> t = readTexture(geom.renderer().edgeTex(), GL_RGBA, 4);
        const EdgePrim& last = geom.built().primitives().back();
        expectTexel(edgeTexel(t, n - 1, 0), last.a.x, last.a.y, last.b.x, last.b.y, "last primitive, texel 0");
        EXPECT_FLOAT_EQ(edgeTexel(t, n - 1, 2)[1], float(last.next)) << "next";
    }
}

TEST_F(TextureTest, EdgeTexelsOfARectangleSide) {
    geom.initGL();
    // 100 x 20 rectangle at render (20, 30)..(120, 50): the bottom side is primitive 0; with
    // ri = 11.64 and ro = 7.45 the candidate radius is about 33.8 px, so it sees both end sides
    // (gap 0) and the top side (gap 20).
    const GeomRequest req = test::requestFor(200, 100);
    auto set = test::rectSet({{20, 50, 100, 20}}, 200, 100);
    geom.build(req, set.get());
    ASSERT_EQ(geom.built().primitives().size(), 4u);
    layoutAndWrite(req);
    const std::vector<float> t = readTexture(geom.renderer().edgeTex(), GL_RGBA, 4);
    expectTexel(edgeTexel(t, 0, 0), 20, 30, 120, 30, "a, b");
    expectTexel(edgeTexel(t, 0, 1), 0, 100, 0, 3, "s0, len, count at start, count");
    expectTexel(edgeTexel(t, 0, 2), 3, 1, 3, 3, "prev, next, flags (convex both), 3 neighbours");
    expectTexel(edgeTexel(t, 0, 3), 240, 8, 0, 4, "ringLen, N, side, sides");
    expectTexel(edgeTexel(t, 0, 4), 0, 0, 0, 1, "centre, radius 0 for a segment, turn");
    expectTexel(edgeTexel(t, 0, 5), 1, 1, 0, 0, "mitres of square corners");
    expectTexel(edgeTexel(t, 0, 6), 0, 0, 0, 0, "texel 6");
    expectTexel(edgeTexel(t, 0, 7), 0, 0, 0, 0, "texel 7");
    expectTexel(edgeTexel(t, 0, 8), 1, 3, 2, -1, "touching sides first, by index, then the far one");
    for (int i = 9; i < 16; ++i) expectTexel(edgeTexel(t, 0, i), -1, -1, -1, -1, "unused neighbours");
    expectTexel(edgeTexel(t, 2, 1), 120, 100, 4, 3, "the top side starts after 3 + 1 periods");
}

TEST_F(TextureTest, GridRecordsCellsAndListsAndTheShrinkBackToTheFewestRows) {
    geom.initGL();
    // Unit 5: one segment whose (given) quad spans 38 x 28 px, so with the 1 px margin the grid is
    // 40 x 30 cells of 1 px at origin (4, 9), placed after 1000 cells of earlier grids.
    geom.built().assign({test::segment({10, 20}, {20, 20}, 5)});
    BandLayoutProbe::takeCells(geom.layout(), 1000, 0);
    std::vector<QuadBox> boxes = {{-5, 33, -10, 18}};
    ASSERT_TRUE(geom.gridUnit(0, 1, boxes));
    EXPECT_EQ(geom.layout().gridUnits(), 1);
    EXPECT_EQ(geom.layout().gridCells(), 1200);
    geom.uploadGrid();

    ASSERT_NE(geom.renderer().gridTex().id, 0u);
    EXPECT_EQ(geom.renderer().gridTex().width, 256);
    EXPECT_EQ(geom.renderer().gridTex().height, 32);
    const std::vector<float> grid = readTexture(geom.renderer().gridTex(), GL_RGBA, 4);
    for (size_t i = 0; i < grid.size(); ++i) {
        if (i / 4 == 10 || i / 4 == 11) continue;
        ASSERT_EQ(grid[i], 0.0f) << "texel " << i / 4;
    }
    expectTexel(&grid[40], 4, 9, 1, 40, "origin, 1 / cell size, columns");
    expectTexel(&grid[44], 30, 1000, 0, 0, "rows, first cell");

    // 2200 cells: two rows of the 2048-wide cell texture; 1200 entries: one row of the list. Both
    // are made 3 rows high, the fewest off the powers of two.
    EXPECT_EQ(geom.renderer().cellTex().width, 2048);
    EXPECT_EQ(geom.renderer().cellTex().height, 3);
    EXPECT_EQ(geom.renderer().cellTex().internalFormat, GL_RG32F);
    EXPECT_EQ(geom.renderer().listTex().height, 3);
    EXPECT_EQ(geom.renderer().listTex().internalFormat, GL_R32F);
    const std::vector<float> cells = readTexture(geom.renderer().cellTex(), GL_RG, 2);
    EXPECT_EQ(cells[2 * 1000], 0.0f);
    EXPECT_EQ(cells[2 * 1000 + 1], 1.0f);
    EXPECT_EQ(cells[2 * 2199], 1199.0f) << "cell 2199 is row 1, column 151";
    EXPECT_EQ(cells[2 * 2199 + 1], 1.0f);
    EXPECT_EQ(cells[2 * 2200 + 1], 0.0f) << "beyond the table: zeros";
    const std::vector<float> list = readTexture(geom.renderer().listTex(), GL_RED, 1);
    EXPECT_EQ(list[1199], 0.0f);

    // The next layout has no grid: the textures are made once more, empty and as low as they go...
    geom.built().assign({test::segment({10, 20}, {20, 20}, 5)});
    geom.layoutBands(2.44f, 2.44f);
    ASSERT_EQ(geom.layout().gridUnits(), 0);
    geom.uploadGrid();
    for (float v : readTexture(geom.renderer().gridTex(), GL_RGBA, 4)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(geom.renderer().cellTex().height, 3);
    EXPECT_EQ(geom.renderer().listTex().height, 3);
    for (float v : readTexture(geom.renderer().cellTex(), GL_RG, 2)) ASSERT_EQ(v, 0.0f);
    // ...and after that they are left alone while no unit has a grid.
    const uint32_t ids[3] = {geom.renderer().gridTex().id, geom.renderer().cellTex().id, geom.renderer().listTex().id};
    geom.uploadGrid();
    EXPECT_EQ(geom.renderer().gridTex().id, ids[0]);
    EXPECT_EQ(geom.renderer().cellTex().id, ids[1]);
    EXPECT_EQ(geom.renderer().listTex().id, ids[2]);
    EXPECT_EQ(gl.isTexture(ids[0]), GL_TRUE);
}

TEST_F(TextureTest, GridTablesOfASimilarSizeAreWrittenIntoTheTexturesTheyHave) {
    geom.initGL();
    geom.built().assign({test::segment({10, 20}, {20, 20}, 5)});
    std::vector<QuadBox> boxes = {{-5, 33, -10, 18}};  // 1200 cells, one entry each
    struct Case {
        int64_t before;   // cells of earlier grids
        bool kept;        // the cell texture is the one of the row before
        int32_t height;   // its rows
    } cases[] = {
        {1000, false, 3},  // 2200 cells: made, 2 rows needed, 3 made (off the power of two)
        {2500, true, 3},   // 3700 cells: 2 rows needed, kept
        {100, true, 3},    // 1300 cells: 1 row needed, 3 held, kept
        {5000, false, 5},  // 6200 cells: 4 rows needed, made anew (4 + 4 / 8 rows, one more)
    };
    uint32_t lastId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        BandLayoutProbe::takeCells(geom.layout(), c.before, 7);
        std::vector<QuadBox> b = boxes;
        ASSERT_TRUE(geom.gridUnit(0, 1, b));
        ASSERT_TRUE(geom.uploadGrid());
        const GlTexture& cellTex = geom.renderer().cellTex();
        const std::vector<float> cells = readTexture(cellTex, GL_RG, 2);
        // The texture's last texel lies beyond every table here: a kept texture still holds the
        // marker put there after the row before, a texture made anew holds zeros. (A name alone
        // cannot tell: GL may give a freed name out again.)
        const float* last = &cells[cells.size() - 2];
        if (c.kept) {
            EXPECT_EQ(cellTex.id, lastId);
            EXPECT_EQ(last[0], kSentinel) << "kept, with what the earlier layout left";
        } else {
            EXPECT_EQ(last[0], 0.0f) << "made anew";
        }
        EXPECT_EQ(cellTex.height, c.height);
        lastId = cellTex.id;
        const float marker[2] = {kSentinel, kSentinel};
        gl.bindTexture(GL_TEXTURE_2D, cellTex.id);
        gl.texSubImage2D(GL_TEXTURE_2D, 0, cellTex.width - 1, cellTex.height - 1, 1, 1, GL_RG, GL_FLOAT, marker);
        gl.bindTexture(GL_TEXTURE_2D, 0);
        const std::vector<int32_t>& table = geom.layout().cellTable();
        ASSERT_EQ(table.size(), size_t(c.before + 1200) * 2);
        for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(cells[i], float(table[i])) << "value " << i;
        const std::vector<float> list = readTexture(geom.renderer().listTex(), GL_RED, 1);
        for (size_t i = 0; i < geom.layout().listTable().size(); ++i)
            ASSERT_EQ(list[i], float(geom.layout().listTable()[i])) << "entry " << i;
    }
}

TEST_F(TextureTest, FirstGridUploadCreatesTheTexturesEvenWithoutGrids) {
    geom.initGL();
    geom.layoutBands(2.44f, 2.44f);
    EXPECT_EQ(geom.renderer().gridTex().id, 0u);
    geom.uploadGrid();
    EXPECT_NE(geom.renderer().gridTex().id, 0u);
    EXPECT_NE(geom.renderer().cellTex().id, 0u);
    EXPECT_NE(geom.renderer().listTex().id, 0u);
    EXPECT_EQ(geom.renderer().cellTex().height, 3);
}

// llvmpipe generates a program's code again whenever a bound texture's side changes between a power
// of two and not (a second of the render thread for the border program): the table textures grow
// and shrink with the layout, so their heights must never land on a power of two.
TEST_F(TextureTest, TableTextureHeightsStayOffThePowersOfTwo) {
    geom.initGL();
    const auto offPowerOfTwo = [](int32_t h) { return h >= 3 && (h & (h - 1)) != 0; };
    EXPECT_TRUE(offPowerOfTwo(geom.renderer().edgeTex().height)) << geom.renderer().edgeTex().height;
    // Cells of earlier grids from none up to 64 rows of the cell texture and back down, and a unit
    // whose square box gives a list of one entry per cell from 1 row to 18 and back, so that both
    // tables cross every power of two of rows on the way, in textures made anew and kept alike.
    struct Step {
        int64_t before;  // cells of earlier grids
        float side;      // px of the unit's box: (side + 2)^2 cells of 1 px, one list entry each
    };
    std::vector<Step> steps;
    float side = 8.0f;
    for (int64_t cells = 0; cells <= 64 * 2048; cells = cells * 3 / 2 + 700) {
        steps.push_back({cells, side});
        side = std::min(side * 1.4f, 190.0f);
    }
    for (size_t i = steps.size(); i-- > 0;) steps.push_back(steps[i]);
    int32_t cellTop = 0, listTop = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.before << " cells before, side " << step.side);
        geom.built().assign({test::segment({10, 20}, {20, 20}, 5)});
        geom.layoutBands(2.44f, 2.44f);  // empties the tables
        BandLayoutProbe::takeCells(geom.layout(), step.before, 0);
        std::vector<QuadBox> box = {{0.0f, step.side, 0.0f, step.side}};
        ASSERT_TRUE(geom.gridUnit(0, 1, box));
        ASSERT_TRUE(geom.uploadGrid());
        const int32_t cellRows = geom.renderer().cellTex().height, listRows = geom.renderer().listTex().height;
        EXPECT_TRUE(offPowerOfTwo(cellRows)) << cellRows;
        EXPECT_TRUE(offPowerOfTwo(listRows)) << listRows;
        EXPECT_GE(int64_t(cellRows) * 2048 * 2, int64_t(geom.layout().cellTable().size()));
        EXPECT_GE(int64_t(listRows) * 2048, int64_t(geom.layout().listTable().size()));
        cellTop = std::max(cellTop, cellRows);
        listTop = std::max(listTop, listRows);
    }
    EXPECT_GT(cellTop, 64);
    EXPECT_GT(listTop, 16);
}

}  // namespace
}  // namespace fx
