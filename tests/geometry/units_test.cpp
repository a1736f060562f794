// Unit sources: slice selection, composition mapping, grid cells and the full-frame fall-backs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geom_test_util.h"

namespace fx {
namespace {

using test::GeomFixture;
using test::request;

Slice rectSlice(std::string name, int32_t screen, bool enabled, float x0, float y0, float x1, float y1) {
    return {std::move(name), screen, enabled, {x0, y0, x1, y0, x1, y1, x0, y1}};
}

void expectOutline(const Outline& got, const Outline& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << "point " << i;
    }
}

// Five slices on a 1000 x 500 composition drawn at the same size: each 10 px square sits at x = 100 · i.
SliceSet fiveSlices() {
    SliceSet s;
    s.compWidth = 1000;
    s.compHeight = 500;
    s.slices.push_back(rectSlice("Top Left", 1, true, 0, 0, 10, 10));
    s.slices.push_back(rectSlice("LEFT wall", 1, true, 100, 0, 110, 10));
    s.slices.push_back(rectSlice("bottom", 2, true, 200, 0, 210, 10));
    s.slices.push_back(rectSlice("topper", 1, false, 300, 0, 310, 10));
    s.slices.push_back(rectSlice("Centre", 2, true, 400, 0, 410, 10));
    return s;
}

TEST(UnitSource, FallsBackToTheFullFrame) {
    const SliceSet five = fiveSlices();
    const SliceSet empty;
    struct Case {
        const char* what;
        int32_t mode;
        const SliceSet* set;
        int32_t from, to;
    } cases[] = {
        {"no snapshot", kModeAdvancedOutput, nullptr, 0, 0},
        {"no slices", kModeAdvancedOutput, &empty, 0, 0},
        {"from beyond the matches", kModeAdvancedOutput, &five, 5, 0},
        {"from 3 to 2", kModeAdvancedOutput, &five, 3, 2},
        {"full frame", kModeFullFrame, &five, 0, 0},
        {"unknown mode", 7, &five, 0, 0},
        {"negative mode", -1, &five, 0, 0},
    };
    for (const Case& c : cases) {
        GeomRequest r = request(c.mode, 640, 360);
        r.sliceFrom = c.from;
        r.sliceTo = c.to;
        const std::vector<Outline> o = makeOutlines(r, c.set);
        SCOPED_TRACE(c.what);
        ASSERT_EQ(o.size(), 1u);
        expectOutline(o[0], {{0, 360}, {640, 360}, {640, 0}, {0, 0}});
    }
}

TEST(UnitSource, FilterWords) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" ,; ;,\t, ", {}},
        {"Left, top", {"left", "top"}},
        {" A;b ,C D ", {"a", "b", "c d"}},
        {"x,", {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(filterWords(c.text), c.words) << '"' << c.text << '"';
}

TEST(UnitSource, SelectionByScreenNameAndPosition) {
    const SliceSet s = fiveSlices();
    struct Case {
        int32_t screen, from, to;
        const char* filter;
        std::vector<int32_t> kept;
    } cases[] = {
        {0, 0, 0, "", {0, 1, 2, 4}},            // the disabled "topper" never counts
        {0, 0, 0, " , ;", {0, 1, 2, 4}},        // blanks and separators only: no filtering
        {1, 0, 0, "", {0, 1}},
        {2, 0, 0, "", {2, 4}},
        {0, 2, 3, "", {1, 2}},
        {0, -4, 1, "", {0}},
        {0, 3, 2, "", {}},
        {0, 0, 0, "Left, top", {0, 1}},         // "Top Left" matches both words and is taken once
        {0, 2, 0, "Left, top", {1}},            // ... and takes one position
        {0, 0, 0, "TOP;centre", {0, 4}},
        {2, 0, 0, "o", {2}},                    // "Centre" has no "o"
        {0, 0, 0, "left wall", {1}},
    };
    for (const Case& c : cases) {
        GeomRequest r;
        r.screen = c.screen;
        r.sliceFrom = c.from;
        r.sliceTo = c.to;
        r.nameFilter = c.filter;
        EXPECT_EQ(selectSlices(r, s), c.kept) << "screen " << c.screen << " from " << c.from << " to " << c.to
                                              << " filter \"" << c.filter << '"';
    }
}

TEST(UnitSource, DegenerateSliceTakesItsPositionButGivesNoOutline) {
    SliceSet s;
    s.compWidth = 100;
    s.compHeight = 100;
    // Two distinct points: after the clean-up (0, 0), (10, 10) remain, too few for an outline.
    s.slices.push_back({"line", 1, true, {0, 0, 10, 10, 10, 10, 0, 0}});
    s.slices.push_back(rectSlice("square", 1, true, 20, 20, 30, 30));
    GeomRequest r = request(kModeAdvancedOutput, 100, 100);
    r.sliceFrom = 2;
    const std::vector<Outline> second = makeOutlines(r, &s);
    ASSERT_EQ(second.size(), 1u);
    expectOutline(second[0], {{20, 80}, {30, 80}, {30, 70}, {20, 70}});

    r.sliceFrom = 1;
    r.sliceTo = 1;
    const std::vector<Outline> first = makeOutlines(r, &s);
    ASSERT_EQ(first.size(), 1u);
    expectOutline(first[0], {{0, 100}, {100, 100}, {100, 0}, {0, 0}});  // nothing usable: full frame
}

TEST(UnitSource, CompositionToRenderMapping) {
    struct Case {
        float compW, compH;
        int32_t viewW, viewH;
        Vec2 in, out;
    } cases[] = {
        {1920, 1080, 960, 540, {100, 100}, {50, 490}},
        {1920, 1080, 1920, 1080, {1920, 1080}, {1920, 0}},
        {0, 0, 100, 50, {10, 20}, {10, 30}},        // no composition size: px as they are, y flipped about viewH
        {1, 1, 100, 50, {10, 20}, {10, 30}},        // sizes of 1 or less count as missing
        {294, 100, 588, 400, {147, 25}, {294, 300}},
        {4000, 8800, 1000, 1100, {3434.074f, 8012.634f}, {858.5185f, 98.42075f}},
    };
    for (const Case& c : cases) {
        SliceSet s;
        s.compWidth = c.compW;
        s.compHeight = c.compH;
        const Vec2 p = compToRender(s, c.viewW, c.viewH).map(c.in.x, c.in.y);
        EXPECT_NEAR(p.x, c.out.x, 1e-3) << c.compW << "x" << c.compH;
        EXPECT_NEAR(p.y, c.out.y, 1e-3) << c.compW << "x" << c.compH;
    }
}

TEST(UnitSource, SliceOutlineRunsInRenderPixels) {
    SliceSet s;
    s.compWidth = 0;
    s.compHeight = 0;
    // Trailing odd float ignored; the repeated last point is cleaned away.
    s.slices.push_back({"tri", 1, true, {10, 10, 60, 10, 10, 40, 10, 10, 99}});
    const std::vector<Outline> o = makeOutlines(request(kModeAdvancedOutput, 200, 100), &s);
    ASSERT_EQ(o.size(), 1u);
    expectOutline(o[0], {{10, 90}, {60, 90}, {10, 60}});
}

TEST(UnitSource, SliceWithANonFinitePointGivesNoOutline) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan}) {
        SliceSet s;
        s.slices.push_back({"bad", 1, true, {0, 0, 10, 0, bad, 10, 0, 10}});
        s.slices.push_back(rectSlice("good", 1, true, 20, 20, 30, 30));
        GeomRequest r = request(kModeAdvancedOutput, 100, 100);
        const std::vector<Outline> o = makeOutlines(r, &s);
        ASSERT_EQ(o.size(), 1u) << bad;
        expectOutline(o[0], {{20, 80}, {30, 80}, {30, 70}, {20, 70}});
        r.merge = kMergeJoin;
        r.cornerRadius = 3;
        s.slices.push_back(rectSlice("more", 1, true, 50, 50, 60, 60));
        GeomFixture f(r, &s);
        EXPECT_EQ(f.geom.built().units().size(), 2u) << bad;
        for (const EdgePrim& p : f.geom.built().primitives()) {
            EXPECT_TRUE(std::isfinite(p.a.x) && std::isfinite(p.a.y) && std::isfinite(p.reachInside)) << bad;
        }
    }
}

TEST(UnitSource, GridCells) {
    struct Case {
        const char* what;
        int32_t cols, rows;
        float gap;
        int32_t viewW, viewH;
        size_t count;
        size_t probe;     // index of a cell to check
        Outline cell;     // that cell
    } cases[] = {
        // cw = (1920 - 5 · 10) / 4 = 467.5, ch = (1080 - 3 · 10) / 2 = 525; row 1, column 2:
        // x = 10 + 2 · 477.5 = 965, y = 1080 - 10 - 535 = 535.
        {"4x2 gap 10", 4, 2, 10, 1920, 1080, 8, 6, {{965, 535}, {1432.5f, 535}, {1432.5f, 10}, {965, 10}}},
        {"4x2 gap 10 first", 4, 2, 10, 1920, 1080, 8, 0, {{10, 1070}, {477.5f, 1070}, {477.5f, 545}, {10, 545}}},
        // (1920 - 5 · 700) / 4 < 2: the gap goes, cells are 480 x 540.
        {"4x2 gap 700", 4, 2, 700, 1920, 1080, 8, 6, {{960, 540}, {1440, 540}, {1440, 0}, {960, 0}}},
        // Width fits but (1080 - 3 · 540) / 2 < 2: the gap goes as well.
        {"4x2 gap 540", 4, 2, 540, 4000, 1080, 8, 0, {{0, 1080}, {1000, 1080}, {1000, 540}, {0, 540}}},
        // 64 x 64 on 640 x 640: every cell; the last is row 63, column 63.
        {"64x64", 64, 64, 0, 640, 640, 4096, 4095, {{630, 10}, {640, 10}, {640, 0}, {630, 0}}},
        {"64x64 cell 1024", 64, 64, 0, 640, 640, 4096, 1024, {{0, 480}, {10, 480}, {10, 470}, {0, 470}}},
        // Beyond the parameters' range: still 64 per side.
        {"65x65", 65, 65, 0, 640, 640, 4096, 4095, {{630, 10}, {640, 10}, {640, 0}, {630, 0}}},
        {"columns 0", 0, 2, 0, 100, 100, 2, 1, {{0, 50}, {100, 50}, {100, 0}, {0, 0}}},
        {"columns -3", -3, 1, 0, 100, 100, 1, 0, {{0, 100}, {100, 100}, {100, 0}, {0, 0}}},
        {"rows 500", 1, 500, 0, 100, 640, 64, 63, {{0, 10}, {100, 10}, {100, 0}, {0, 0}}},
        {"gap NaN", 2, 1, std::numeric_limits<float>::quiet_NaN(), 100, 100, 2, 1, {{50, 100}, {100, 100}, {100, 0}, {50, 0}}},
        {"gap negative", 2, 1, -5, 100, 100, 2, 0, {{0, 100}, {50, 100}, {50, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeomRequest r = request(kModeGrid, c.viewW, c.viewH);
        r.gridCols = c.cols;
        r.gridRows = c.rows;
        r.gridGap = c.gap;
        const std::vector<Outline> o = makeOutlines(r, nullptr);
        ASSERT_EQ(o.size(), c.count);
        expectOutline(o[c.probe], c.cell);
    }
}

TEST(UnitSource, GridIgnoresSlices) {
    const SliceSet five = fiveSlices();
    GeomRequest r = request(kModeGrid, 100, 100);
    r.gridCols = 2;
    r.gridRows = 2;
    EXPECT_EQ(makeOutlines(r, &five).size(), 4u);
}

TEST(UnitSource, SlicesBeyond1024AreCut) {
    SliceSet s;
    s.compWidth = 2000;
    s.compHeight = 2000;
    for (int i = 0; i < 1100; ++i) {
        const float x = float(i % 40) * 50, y = float(i / 40) * 50;
        s.slices.push_back(rectSlice("s", 1, true, x, y, x + 40, y + 40));
    }
    const std::vector<Outline> o = makeOutlines(request(kModeAdvancedOutput, 2000, 2000), &s);
    ASSERT_EQ(o.size(), 1024u);
    // Outline 1023 is slice 1023: column 23, row 25.
    expectOutline(o[1023], {{1150, 750}, {1190, 750}, {1190, 710}, {1150, 710}});
}

}  // namespace
}  // namespace fx
