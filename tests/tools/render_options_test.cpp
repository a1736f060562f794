// The command line of beadrun-render, and the tool itself run as a process on the real plugin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/image.h"
#include "host/png_io.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_env.h"
#include "tools/render_gallery.h"
#include "tools/render_options.h"

namespace fx::tools {
namespace {

bool parse(std::vector<const char*> args, RenderOptions* o, std::string* error) {
    args.insert(args.begin(), "beadrun-render");
    return parseRenderOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(RenderOptions, GoodCommandLines) {
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--size", "1920x1080", "--set", "Palette=Ice", "--set", "Opacity=0.5", "--frames", "12",
                       "--fps", "29.97", "--bpm", "128", "--out", "f_%04d.png", "--plugin", "/x/B.so"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
    EXPECT_EQ(o.sets, (std::vector<std::string>{"Palette=Ice", "Opacity=0.5"}));
    EXPECT_EQ(o.frames, 12);
    EXPECT_DOUBLE_EQ(o.fps, 29.97);
    EXPECT_DOUBLE_EQ(o.bpm, 128.0);
    EXPECT_EQ(o.plugin, "/x/B.so");
    EXPECT_TRUE(hasFramePlaceholder(o.out));
    EXPECT_EQ(framePath(o.out, 7), "f_0007.png");
    EXPECT_EQ(framePath("a%db.png", 12), "a12b.png");
    EXPECT_EQ(framePath("plain.png", 3), "plain.png");
    EXPECT_FALSE(hasFramePlaceholder("100%.png"));
    EXPECT_FALSE(o.gallery);
    EXPECT_TRUE(o.preset.empty());

    RenderOptions g;
    ASSERT_TRUE(parse({"--gallery", "--preset", "show.xml", "--size", "96x54"}, &g, &error)) << error;
    EXPECT_TRUE(g.gallery);
    EXPECT_TRUE(g.sizeGiven);
    EXPECT_EQ(g.preset, "show.xml");
    // One frame may move the bar phase any amount: nothing has to follow it.
    ASSERT_TRUE(parse({"--bpm", "480", "--fps", "2"}, &g, &error)) << error;
}

TEST(RenderSheet, CellsAndColumns) {
    const SheetCell c = parseCell(" Join Borders=1;  Corner Radius=24 ;");
    EXPECT_EQ(c.label, "Join Borders=1;  Corner Radius=24 ;");
    EXPECT_EQ(c.assignments, (std::vector<std::string>{"Join Borders=1", "Corner Radius=24"}));
    EXPECT_EQ(defaultColumns(2), 2);
    EXPECT_EQ(defaultColumns(4), 4);
    EXPECT_EQ(defaultColumns(8), 4);
    EXPECT_EQ(defaultColumns(12), 4);
    EXPECT_EQ(defaultColumns(64), 8);
    EXPECT_FLOAT_EQ(barPhaseAt(0.5, 120.0), 0.25f);
    EXPECT_FLOAT_EQ(barPhaseAt(2.5, 120.0), 0.25f);
}

TEST(RenderOptions, BadCommandLinesAreRefused) {
    const std::vector<std::vector<const char*>> cases = {
        {"--size", "0x10"},  {"--size", "64"},      {"--size", "20000x10"}, {"--size", "10x10x"},
        {"--frames", "0"},   {"--frames", "2.5"},   {"--fps", "0"},         {"--fps", "nan"},
        {"--bpm", "-1"},     {"--bpm", "1000"},     {"--set", "NoEquals"},  {"--out", ""},
        {"--bogus", "1"},    {"--size"},            {"stray"},          {"--preset", ""},
        // 480 bpm at 2 fps: a whole bar per frame, whose wraps the plugin cannot see.
        {"--frames", "4", "--bpm", "480", "--fps", "2"},
    };
    for (const auto& c : cases) {
        RenderOptions o;
        std::string error;
        EXPECT_FALSE(parse(c, &o, &error)) << c[0];
        EXPECT_FALSE(error.empty()) << c[0];
    }
}

TEST(RenderOptions, SheetsAndAnimations) {
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--sheet", "Colour", "--cell", "Join Borders=1; Corner Radius=24", "--columns", "3", "--out", "s.GIF",
                       "--fps", "25", "--frames", "10", "--quiet"},
                      &o, &error))
        << error;
    EXPECT_TRUE(drawsSheet(o));
    EXPECT_TRUE(isGifPath(o.out));
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.columns, 3);
    EXPECT_EQ(o.sheet, "Colour");
    EXPECT_EQ(o.cells, (std::vector<std::string>{"Join Borders=1; Corner Radius=24"}));
    EXPECT_FALSE(isGifPath("gif"));
    EXPECT_FALSE(isGifPath("a.gif.png"));

    const std::vector<std::vector<const char*>> bad = {
        {"--out", "a.gif", "--fps", "60", "--frames", "2"},  // GIF delays below 2/100 s
        {"--out", "a%d.gif"},                                  // one file holds every frame
        {"--cell", "no assignment"},
        {"--columns", "0"},
    };
    for (const auto& c : bad) {
        RenderOptions b;
        EXPECT_FALSE(parse(c, &b, &error)) << c[0] << " " << c[1];
    }
}

class BeadrunRenderTool : public test::GlTest {};

// The tool writes what the plugin draws; with "FX Opacity" 0 that is the input, here the generated
// test card, as a sequence of numbered files.
TEST_F(BeadrunRenderTool, RendersASequenceOfTheTestCard) {
    test::TempDir dir;
    const std::string tool = (test::binaryDir() / "beadrun-render").string();
    const std::string out = (dir.path() / "frame_%02d.png").string();
    const std::string command = "\"" + tool + "\" --size 48x32 --frames 3 --set \"FX Opacity=0\" --out \"" + out + "\" 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const host::Image card = host::makeTestCard(48, 32);
    for (int i = 0; i < 3; ++i) {
        host::Image frame;
        std::string error;
        ASSERT_TRUE(host::readPng(framePath(out, i), &frame, &error)) << error;
        EXPECT_TRUE(frame.rgba == card.rgba) << i;
    }
    EXPECT_NE(std::system(("\"" + tool + "\" --set \"No Such=1\" --out \"" + out + "\" 2>/dev/null").c_str()), 0);
}

// Beat-driven frames: at 120 bpm and 8 fps each frame is a quarter beat on, so under "1 Beat" the
// march is back in place after four frames (in one colour: palette colours travel with their
// shapes), and a second run writes the same files.
TEST_F(BeadrunRenderTool, BeatSyncedSequencesRepeat) {
    test::TempDir dir;
    const std::string tool = (test::binaryDir() / "beadrun-render").string();
    auto run = [&](const std::string& name) {
        const std::string out = (dir.path() / (name + "_%d.png")).string();
        const std::string command = "\"" + tool + "\" --size 96x54 --frames 5 --fps 8 --bpm 120 --set \"Slices=Full Frame\" "
                                    "--set \"BPM Sync=1 Beat\" --set \"Colour=Mono White\" --out \"" + out + "\" 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::vector<host::Image> frames(5);
        std::string error;
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(host::readPng(framePath(out, i), &frames[static_cast<size_t>(i)], &error)) << error;
        return frames;
    };
    const std::vector<host::Image> a = run("a");
    const std::vector<host::Image> b = run("b");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(a[i].rgba == b[i].rgba) << "frame " << i;
    EXPECT_FALSE(a[0].rgba == a[1].rgba) << "a quarter beat moves the march";
    int most = 0;
    for (size_t i = 0; i < a[0].rgba.size(); ++i) most = std::max(most, std::abs(a[0].rgba[i] - a[4].rgba[i]));
    EXPECT_LE(most, 1) << "one beat later it is back in place";
}

// --gallery: a sheet of 8 x 8 cells of 64 x 40 px, each with a 12 px label strip under it, so
// 512 x 416 px. Every cell shows its style over the backdrop, and every label strip holds ink.
TEST_F(BeadrunRenderTool, GalleryDrawsSixtyFourLabelledCells) {
    test::TempDir dir;
    const std::string tool = (test::binaryDir() / "beadrun-render").string();
    const std::string out = (dir.path() / "gallery.png").string();
    ASSERT_EQ(std::system(("\"" + tool + "\" --gallery --size 64x40 --out \"" + out + "\" 2>/dev/null").c_str()), 0);
    host::Image sheet;
    std::string error;
    ASSERT_TRUE(host::readPng(out, &sheet, &error)) << error;
    ASSERT_EQ(sheet.width, 512);
    ASSERT_EQ(sheet.height, 416);
    const uint8_t* backdrop = sheet.pixel(32, 20);  // the middle of the first cell: no border there
    auto differing = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const uint8_t* p = sheet.pixel(x, y);
                if (p[0] != backdrop[0] || p[1] != backdrop[1] || p[2] != backdrop[2]) ++n;
            }
        }
        return n;
    };
    for (int cell = 0; cell < 64; ++cell) {
        const int left = (cell % 8) * 64;
        const int top = (cell / 8) * 52;
        EXPECT_GT(differing(left, top, 64, 40), 40) << "cell " << cell << " drew no border";
        EXPECT_GT(differing(left, top + 40, 64, 12), 10) << "cell " << cell << " has no label";
    }
}

}  // namespace
}  // namespace fx::tools
