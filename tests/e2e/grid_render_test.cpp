// The largest grid the parameters offer, drawn by the built Beadrun.so through its exported plugMain:
// every one of the 64 x 64 cells gets its border, the last row and column included.
//
// At 640 x 640 the cells are 10 px squares: column k spans x = 10k .. 10k + 10, row j (from the
// top) y = 630 - 10j .. 640 - 10j. A "Solid Line" of "Size" 2 at "Inset" 2 lies 2 .. 4 px inside
// each side, so a pixel whose centre is 2.5 px inside a side and 4.5 px or more from the others
// is owned by that side and fully covered.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "host/frame_driver.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

constexpr int kSize = 640;
constexpr int kCells = 64;
constexpr int kCell = kSize / kCells;

TEST(GridRender, SixtyFourBySixtyFourBordersEveryCell) {
    test::TempDir home;
    // Discovery must see an empty Documents folder, not the machine's.
    setenv("HOME", home.path().c_str(), 1);
    host::FrameDriver driver;
    std::string error;
    ASSERT_TRUE(driver.load((test::binaryDir() / "Beadrun.so").string(), true, &error)) << error;
    if (!driver.instantiate(kSize, kSize, &error)) {
        if (test::ciMode()) FAIL() << "no GL context under CI: " << error;
        GTEST_SKIP() << "no GL context: " << error;
    }
    host::Image input(kSize, kSize);  // transparent black
    ASSERT_TRUE(driver.setInput(input));
    for (const char* s : {"Slices=Grid", "Grid Columns=64", "Grid Rows=64", "Border=Solid Line", "Colour=Mono White",
                          "Size=2", "Inset=2", "Speed=0", "Glow=0", "Frame Only=1"}) {
        ASSERT_TRUE(driver.setFromText(s, &error)) << error;
    }
    ASSERT_EQ(driver.frame(0.0, 120.0f, 0.0f), FF_SUCCESS);
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const auto alpha = [&](int x, int y) { return px[(size_t(y) * kSize + size_t(x)) * 4 + 3]; };

    int bare = 0;
    for (int j = 0; j < kCells; ++j) {
        for (int k = 0; k < kCells; ++k) {
            const int x0 = kCell * k, y0 = kSize - kCell * (j + 1);  // bottom-left, render px
            // Pixel (x, y) has its centre at (x + 0.5, y + 0.5).
            const int sides[4] = {alpha(x0 + 2, y0 + 4), alpha(x0 + 7, y0 + 4),   // left, right
                                  alpha(x0 + 5, y0 + 2), alpha(x0 + 4, y0 + 7)};  // bottom, top
            bool bordered = true;
            for (int a : sides) bordered = bordered && a == 255;
            if (!bordered && ++bare <= 5) ADD_FAILURE() << "cell in row " << j << ", column " << k << " is bare";
        }
    }
    EXPECT_EQ(bare, 0) << "of " << kCells * kCells << " cells";
    EXPECT_TRUE(driver.stateDifferences().empty());
}

}  // namespace
}  // namespace fx
