// PNG writing and reading through libpng in a temporary folder.
#include <gtest/gtest.h>

#include "host/image.h"
#include "host/png_io.h"
#include "tests/support/test_env.h"

namespace fx::host {
namespace {

TEST(PngIo, RoundTripKeepsOpaqueImagesExactlyAndRowsInOrder) {
    test::TempDir dir;
    const Image card = makeTestCard(37, 21);
    const std::string path = (dir.path() / "card.png").string();
    std::string error;
    ASSERT_TRUE(writePng(path, card, &error)) << error;
    Image back;
    ASSERT_TRUE(readPng(path, &back, &error)) << error;
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 21);
    EXPECT_TRUE(back.rgba == card.rgba);
    // The top row (file order) is the white frame; the first bar below it is white, the second
    // (x from 37/8 on) yellow.
    EXPECT_EQ(back.pixel(10, 0)[2], 255);
    EXPECT_EQ(back.pixel(6, 5)[0], 255);
    EXPECT_EQ(back.pixel(6, 5)[2], 0);
}

TEST(PngIo, TranslucentPixelsAreStoredStraightAndReadPremultiplied) {
    test::TempDir dir;
    Image img(1, 1);
    img.pixel(0, 0)[0] = 64;   // premultiplied red of 128 at half alpha
    img.pixel(0, 0)[3] = 128;
    const std::string path = (dir.path() / "half.png").string();
    ASSERT_TRUE(writePng(path, img, nullptr));
    Image back;
    ASSERT_TRUE(readPng(path, &back, nullptr));
    EXPECT_NEAR(back.pixel(0, 0)[0], 64, 1);
    EXPECT_EQ(back.pixel(0, 0)[3], 128);
}

TEST(PngIo, FailuresAreReported) {
    test::TempDir dir;
    std::string error;
    Image img;
    EXPECT_FALSE(readPng((dir.path() / "missing.png").string(), &img, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readPng(dir.write("bad.png", "not a png").string(), &img, &error));
    EXPECT_FALSE(writePng((dir.path() / "empty.png").string(), Image(), &error));
    EXPECT_FALSE(writePng((dir.path() / "no-folder" / "x.png").string(), makeTestCard(4, 4), &error));
}

}  // namespace
}  // namespace fx::host
