// Animated GIF output: the palette, the file as giflib reads it back, and beadrun-render writing
// one through the real plugin.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/image.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_env.h"
#include "tools/colour_quantise.h"
#include "tools/gif_animation.h"

namespace fx::tools {
namespace {

// A GIF read back with giflib, every frame composed as a viewer shows it.
struct DecodedGif {
    int width = 0;
    int height = 0;
    bool loops = false;  // a NETSCAPE2.0 block asking for endless repeats
    std::vector<int> delays;
    std::vector<host::Image> frames;
};

bool decodeGif(const std::string& path, DecodedGif* out, std::string* error) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        *error = GifErrorString(code);
        return false;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        *error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return false;
    }
    out->width = gif->SWidth;
    out->height = gif->SHeight;
    host::Image canvas(gif->SWidth, gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = image.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& sub = image.ExtensionBlocks[e + 1];
                out->loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        out->delays.push_back(gcb.DelayTime);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor) continue;
                uint8_t* p = canvas.pixel(d.Left + x, d.Top + y);
                const GifColorType c = map->Colors[index];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
            }
        }
        out->frames.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return true;
}

int largestDifference(const host::Image& a, const host::Image& b) {
    int most = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) most = std::max(most, std::abs(a.rgba[i] - b.rgba[i]));
    return most;
}

TEST(ColourQuantise, FewColoursKeepTheirValues) {
    ColourHistogram h;
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 200; ++i) {
        // 200 colours in 200 different 15-bit keys.
        const std::array<uint8_t, 3> c = {uint8_t((i * 37) % 32 * 8 + 3), uint8_t((i * 11) % 32 * 8 + 5), uint8_t(i / 32 * 8 + 1)};
        colours.push_back(c);
        for (int n = 0; n <= i % 5; ++n) h.add(c[0], c[1], c[2]);
    }
    const ColourHistogram::Palette p = h.palette(255);
    EXPECT_EQ(p.rgb.size(), 200u * 3);
    for (const auto& c : colours) {
        const size_t e = p.index[colourKey(c[0], c[1], c[2])];
        EXPECT_EQ(p.rgb[e * 3], c[0]);
        EXPECT_EQ(p.rgb[e * 3 + 1], c[1]);
        EXPECT_EQ(p.rgb[e * 3 + 2], c[2]);
    }
    // One colour, and nothing at all.
    ColourHistogram one;
    one.add(10, 20, 30);
    EXPECT_EQ(one.palette(255).rgb, (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_TRUE(ColourHistogram().palette(255).rgb.empty());
}

// Every colour of the cube at once: 256 entries, and no colour far from its entry. A palette of
// 256 spread evenly over the cube leaves cells about 40 levels wide, so no colour need be more
// than about 20 levels from its entry per channel; median cut stays within twice that.
TEST(ColourQuantise, ManyColoursStayClose) {
    ColourHistogram h;
    for (int r = 0; r < 256; r += 4)
        for (int g = 0; g < 256; g += 4)
            for (int b = 0; b < 256; b += 4) h.add(uint8_t(r), uint8_t(g), uint8_t(b));
    const ColourHistogram::Palette p = h.palette(256);
    EXPECT_EQ(p.rgb.size(), 256u * 3);
    int most = 0;
    double total = 0;
    int n = 0;
    for (int r = 0; r < 256; r += 4) {
        for (int g = 0; g < 256; g += 4) {
            for (int b = 0; b < 256; b += 4) {
                const size_t e = p.index[colourKey(uint8_t(r), uint8_t(g), uint8_t(b))];
                const int d = std::max({std::abs(p.rgb[e * 3] - r), std::abs(p.rgb[e * 3 + 1] - g), std::abs(p.rgb[e * 3 + 2] - b)});
                most = std::max(most, d);
                total += d;
                ++n;
            }
        }
    }
    EXPECT_LE(most, 40);
    EXPECT_LE(total / n, 20.0);
}

TEST(GifAnimation, DelaysAddUpToTheClock) {
    int sum = 0;
    for (int i = 0; i < 30; ++i) {
        const int d = gifDelay(i, 30.0);
        EXPECT_TRUE(d == 3 || d == 4) << i;
        sum += d;
    }
    EXPECT_EQ(sum, 100);
    EXPECT_EQ(gifDelay(0, 50.0), 2);
    EXPECT_EQ(gifDelay(7, 4.0), 25);
}

// A square moving over a gradient: read back, every frame is the source up to the palette, and the
// still background costs little once the first frame has it.
TEST(GifAnimation, WritesLoopingFramesThatReadBack) {
    test::TempDir dir;
    const int w = 80, h = 48, count = 6;
    GifAnimation animation(w, h);
    std::vector<host::Image> source;
    for (int f = 0; f < count; ++f) {
        host::Image im(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = im.pixel(x, y);
                const bool square = x >= 10 + 8 * f && x < 26 + 8 * f && y >= 16 && y < 32;
                p[0] = square ? 255 : uint8_t(x * 3);
                p[1] = square ? 40 : uint8_t(y / 8 * 40);
                p[2] = square ? 200 : 60;
                p[3] = 255;
            }
        }
        ASSERT_TRUE(animation.addFrame(im));
        source.push_back(im);
    }
    EXPECT_FALSE(animation.addFrame(host::Image(w + 1, h)));
    const std::string path = (dir.path() / "moving.gif").string();
    std::string error;
    ASSERT_TRUE(animation.write(path, 20.0, &error)) << error;

    DecodedGif gif;
    ASSERT_TRUE(decodeGif(path, &gif, &error)) << error;
    EXPECT_EQ(gif.width, w);
    EXPECT_EQ(gif.height, h);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.frames.size(), size_t(count));
    EXPECT_EQ(gif.delays, std::vector<int>(count, 5));
    // The gradient's 480 colours fall into 180 15-bit keys, which all fit the palette: each pixel is
    // off by no more than the spread of the colours that share its key.
    for (int f = 0; f < count; ++f) EXPECT_LE(largestDifference(gif.frames[f], source[f]), 7) << "frame " << f;

    EXPECT_FALSE(GifAnimation(4, 4).write((dir.path() / "none.gif").string(), 20.0, &error));
    EXPECT_FALSE(animation.write((dir.path() / "no-such-folder" / "x.gif").string(), 20.0, &error));
    EXPECT_FALSE(error.empty());
}

class BeadrunRenderGif : public test::GlTest {};

// beadrun-render through the real plugin: one looping GIF of the requested frames and size whose
// border moves from frame to frame, with no progress line under --quiet.
TEST_F(BeadrunRenderGif, WritesAnAnimationOfThePlugin) {
    test::TempDir dir;
    const std::string tool = (test::binaryDir() / "beadrun-render").string();
    const std::string out = (dir.path() / "march.gif").string();
    const std::string log = (dir.path() / "stderr.txt").string();
    const std::string command = "\"" + tool + "\" --size 96x54 --frames 8 --fps 10 --bpm 120 --set \"Slices=Full Frame\" "
                                "--set \"BPM Sync=1 Beat\" --quiet --out \"" + out + "\" 2>\"" + log + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << test::readFile(log);
    EXPECT_EQ(test::readFile(log), "");
    DecodedGif gif;
    std::string error;
    ASSERT_TRUE(decodeGif(out, &gif, &error)) << error;
    EXPECT_EQ(gif.width, 96);
    EXPECT_EQ(gif.height, 54);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.frames.size(), 8u);
    EXPECT_EQ(gif.delays, std::vector<int>(8, 10));
    EXPECT_GT(largestDifference(gif.frames[0], gif.frames[1]), 40) << "the march moves";

    // --version, and options a GIF cannot take.
    const std::string version = (dir.path() / "version.txt").string();
    ASSERT_EQ(std::system(("\"" + tool + "\" --version >\"" + version + "\"").c_str()), 0);
    EXPECT_EQ(test::readFile(version).rfind("beadrun-render ", 0), 0u);
    EXPECT_NE(std::system(("\"" + tool + "\" --fps 60 --frames 2 --out \"" + out + "\" 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("\"" + tool + "\" --frames 2 --out \"" + (dir.path() / "f%d.gif").string() + "\" 2>/dev/null").c_str()), 0);
}

// An animated contact sheet: one cell per "Animation" option, 4 to a row, each with its label strip.
TEST_F(BeadrunRenderGif, WritesAnAnimatedSheet) {
    test::TempDir dir;
    const std::string tool = (test::binaryDir() / "beadrun-render").string();
    const std::string out = (dir.path() / "animations.gif").string();
    const std::string command = "\"" + tool + "\" --sheet Animation --size 40x24 --frames 3 --fps 10 --quiet --set \"Slices=Full Frame\" "
                                "--out \"" + out + "\" 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DecodedGif gif;
    std::string error;
    ASSERT_TRUE(decodeGif(out, &gif, &error)) << error;
    EXPECT_EQ(gif.width, 4 * 40);
    EXPECT_EQ(gif.height, 2 * (24 + 12));
    EXPECT_EQ(gif.frames.size(), 3u);
    EXPECT_NE(std::system(("\"" + tool + "\" --sheet \"No Such\" --out \"" + out + "\" 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace fx::tools
