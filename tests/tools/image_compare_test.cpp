// beadrun-compare on small PNG files that differ by known amounts: what it counts, what it lets
// pass by default and with its options, and that a folder run fails on a missing image.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/test_env.h"
#include "tools/image_diff.h"

namespace fx::tools {
namespace {

namespace fs = std::filesystem;

// 100 x 100 px, so that one pixel is exactly 0.01 %; a gradient with a half-transparent corner, so
// that straight-alpha values are compared as stored.
RawImage base() {
    // Four bytes a pixel in R, G, B, A order, rows from the top with no padding, which is the
    // layout write() hands to libpng.
    RawImage im{100, 100, std::vector<uint8_t>(100 * 100 * 4)};
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = &im.rgba[(y * 100 + x) * 4];
            // Colour values peak at 198 (x = y = 99), so the cases have room to step up without
            // leaving a byte: pixel 4321 is x = 21, y = 43, and its green goes from 86 to 87.
            p[0] = uint8_t(2 * x), p[1] = uint8_t(2 * y), p[2] = uint8_t(x + y), p[3] = (x < 10 && y < 10) ? 128 : 255;
        }
    }
    return im;
}

// changes: pixel index, channel, signed step.
RawImage changed(std::vector<std::array<int, 3>> changes) {
    RawImage im = base();
    // The sum is taken as int and then cut to a byte, so a step past 0 or 255 would wrap and show
    // up as a much larger difference. Entries apply in turn, so two on the same channel add up.
    for (const auto& c : changes) im.rgba[c[0] * 4 + c[1]] = uint8_t(int(im.rgba[c[0] * 4 + c[1]]) + c[2]);
    return im;
}

// Returns void because ASSERT_TRUE needs it. A failed write leaves only this helper, and the
// calling test runs on.
void write(const fs::path& path, const RawImage& im) {
    png_image png;
    // libpng's simplified API needs the opaque pointer null and the version set before the write
    // call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(im.width);
    png.height = png_uint_32(im.height);
    png.format = PNG_FORMAT_RGBA;
    // The zeros mean no conversion to 8 bits and a row stride worked out from the width, so the
    // rows must be tightly packed.
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, im.rgba.data(), 0, nullptr)) << png.message;
}

// Standard error is merged into the output, so the tests can search messages from either stream.
// The arguments reach the shell as they are, so callers quote their own paths.
test::CommandResult runTool(const std::string& args) {
    return test::runCommand("\"" + (test::binaryDir() / "beadrun-compare").string() + "\" " + args + " 2>&1");
}

TEST(ImageCompare, CountsAndTolerance) {
    // The two counts are expected from diffImages and from the program's text alike; the options
    // bear only on the exit status. Both limits must hold: pixel 300 changed by two steps is just
    // 0.01 % of the image, yet fails until --max-channel is 2.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> changes;
        const char* options;
        long long differing;
        int maxChannel;
        int status;
    } cases[] = {
        {"identical", {}, "", 0, 0, 0},
        {"one pixel one step: 0.01 % passes", {{4321, 1, 1}}, "", 1, 1, 0},
        {"a step in alpha counts like any channel", {{5, 3, -1}}, "", 1, 1, 0},
        {"two pixels one step: 0.02 % fails", {{10, 0, 1}, {9999, 2, -1}}, "", 2, 1, 1},
        {"two channels of one pixel are one pixel", {{77, 0, 1}, {77, 2, 1}}, "", 1, 1, 0},
        {"one pixel two steps fails", {{300, 2, 2}}, "", 1, 2, 1},
        {"... unless the channel limit is raised", {{300, 2, 2}}, "--max-channel 2", 1, 2, 0},
        {"two pixels pass a raised share", {{10, 0, 1}, {9999, 2, -1}}, "--max-percent 0.05", 2, 1, 0},
        {"zero tolerance fails one step", {{4321, 1, 1}}, "--max-channel 0", 1, 1, 1},
        {"a large difference", {{0, 0, 100}, {1, 1, 30}}, "--max-channel 255 --max-percent 100", 2, 100, 0},
    };
    test::TempDir dir;
    const fs::path a = dir.path() / "a.png";
    write(a, base());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path b = dir.path() / "b.png";
        // Each case overwrites the same b.png, while a.png stays the untouched reference.
        write(b, changed(c.changes));
        RawImage ra, rb;
        std::string error;
        ASSERT_TRUE(readRawPng(a.string(), &ra, &error)) << error;
        ASSERT_TRUE(readRawPng(b.string(), &rb, &error)) << error;
        const ImageDiff d = diffImages(ra, rb);
        EXPECT_EQ(d.pixels, 10000);
        EXPECT_EQ(d.differing, c.differing);
        EXPECT_EQ(d.maxChannel, c.maxChannel);

        const test::CommandResult r = runTool(std::string(c.options) + " \"" + a.string() + "\" \"" + b.string() + "\"");
        EXPECT_EQ(r.status, c.status) << r.out;
        const std::string counts = std::to_string(c.differing) + " of 10000 px differ";
        EXPECT_NE(r.out.find(counts), std::string::npos) << r.out;
        const std::string largest = "largest channel difference " + std::to_string(c.maxChannel) + "/255";
        EXPECT_NE(r.out.find(largest), std::string::npos) << r.out;
    }
}

// The steps build on one another in the same two folders, so their order matters.
TEST(ImageCompare, FoldersSizesAndBadInput) {
    test::TempDir dir;
    const fs::path a = dir.path() / "a", b = dir.path() / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    write(a / "one.png", base());
    write(b / "one.png", base());
    write(a / "two.png", base());
    // Red of pixel 50 goes from 100 to 101, one pixel by one step, which the default tolerance
    // passes.
    write(b / "two.png", changed({{50, 0, 1}}));
    test::CommandResult r = runTool("\"" + a.string() + "\" \"" + b.string() + "\"");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 images, 0 past the tolerance"), std::string::npos) << r.out;

    write(a / "three.png", base());  // not rendered on the other side
    r = runTool("\"" + a.string() + "\" \"" + b.string() + "\"");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("three.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("missing"), std::string::npos) << r.out;

    RawImage small{4, 2, std::vector<uint8_t>(4 * 2 * 4, 255)};
    // With three.png now on both sides and the other pairs still passing, only the size mismatch
    // can cause status 1.
    write(b / "three.png", small);
    r = runTool("\"" + a.string() + "\" \"" + b.string() + "\"");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("sizes differ"), std::string::npos) << r.out;

    test::TempDir junk;
    const fs::path notPng = junk.write("x.png", "not a png");
    // An undecodable image gives 1, like a difference; 2 is kept for a wrong command line, here a
    // limit that is no number and a single path.
    EXPECT_EQ(runTool("\"" + notPng.string() + "\" \"" + (a / "one.png").string() + "\"").status, 1);
    EXPECT_EQ(runTool("--max-channel lots x.png y.png").status, 2);
    EXPECT_EQ(runTool("only-one.png").status, 2);
}

}  // namespace
}  // namespace fx::tools
