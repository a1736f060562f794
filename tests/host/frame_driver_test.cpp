// The real plugin file driven through plugMain by fxhost on a headless context: instantiate, many
// frames, de-instantiate, with the default GL state checked after every call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/frame_driver.h"
#include "host/image.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_env.h"

namespace fx::host {
namespace {

std::string pluginPath() { return (test::binaryDir() / "Beadrun.so").string(); }

// An image in which every pixel differs from its neighbours, with alpha below 1 in places
// (premultiplied: colour never above alpha), so any shift, flip, scale or blend shows.
Image distinctImage(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[3] = static_cast<uint8_t>(((x + y) % 4 == 0) ? 128 : 255);
            p[0] = static_cast<uint8_t>((x * 5 + y * 3) % (p[3] + 1));
            p[1] = static_cast<uint8_t>((x * 7 + y * 11) % (p[3] + 1));
            p[2] = static_cast<uint8_t>((x * 13 + y) % (p[3] + 1));
        }
    }
    return img;
}

class FrameDriverTest : public test::GlTest {};

// With "FX Opacity" 0 the effect draws its source copy and an invisible border, so every frame is
// the input unchanged, whether or not the input texture is larger than its image.
TEST_F(FrameDriverTest, HundredFramesPassTheInputThroughAndLeaveTheDefaultState) {
    struct Case { const char* what; int hardwareWidth, hardwareHeight; bool askRanges; };
    const Case cases[] = {{"texture of the image's size", 0, 0, true},
                          {"larger texture", 100, 64, true},
                          {"pre-2.1 host without range queries", 64, 48, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDriver driver;
        std::string error;
        ASSERT_TRUE(driver.load(pluginPath(), c.askRanges, &error)) << error;
        ASSERT_TRUE(driver.setFromText("FX Opacity=0", &error)) << error;
        ASSERT_TRUE(driver.instantiate(61, 47, &error)) << error;
        const Image input = distinctImage(61, 47);
        ASSERT_TRUE(driver.setInput(input, c.hardwareWidth, c.hardwareHeight));
        for (int i = 0; i < 100; ++i) {
            // 60 frames per second at 128 bpm: the bar phase wraps every 1.875 s.
            const double t = i / 60.0;
            ASSERT_EQ(driver.frame(t, 128.0f, static_cast<float>(std::fmod(t / 1.875, 1.0))), FF_SUCCESS) << i;
            if (i == 0 || i == 99) {
                const Image out = driver.readOutput();
                ASSERT_EQ(out.rgba.size(), input.rgba.size());
                EXPECT_TRUE(out.rgba == input.rgba) << "frame " << i;
            }
        }
        EXPECT_EQ(driver.deinstantiate(), FF_SUCCESS);
        EXPECT_EQ(driver.deinitialise(), FF_SUCCESS);
        EXPECT_EQ(driver.framesProcessed(), 100);
        for (const std::string& d : driver.stateDifferences()) ADD_FAILURE() << d;
    }
}

TEST_F(FrameDriverTest, ParametersByNameNumberOrOptionText) {
    FrameDriver driver;
    std::string error;
    ASSERT_TRUE(driver.load(pluginPath(), true, &error)) << error;
    const HostParamReport* option = nullptr;
    const HostParamReport* number = nullptr;
    for (const HostParamReport& p : driver.report().params) {
        if (!option && p.type == FF_TYPE_OPTION && p.elements.size() > 1) option = &p;
        if (!number && p.type == FF_TYPE_STANDARD) number = &p;
    }
    ASSERT_NE(option, nullptr);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(driver.setFromText(option->name + "=" + option->elements[1].name, &error)) << error;
    EXPECT_TRUE(driver.setFromText(number->name + "=0.25", &error)) << error;
    EXPECT_FALSE(driver.setFromText(number->name + "=0.25x", &error));
    EXPECT_FALSE(driver.setFromText(number->name + "=", &error));
    EXPECT_FALSE(driver.setFromText("No Such Parameter=1", &error));
    EXPECT_NE(error.find("No Such Parameter"), std::string::npos);
    EXPECT_FALSE(driver.setFromText("missing equals sign", &error));
    // Sent with the frames that follow, with the state checked after each call.
    ASSERT_TRUE(driver.instantiate(16, 16, &error)) << error;
    ASSERT_TRUE(driver.setInput(makeTestCard(16, 16)));
    EXPECT_EQ(driver.frame(0.0, 120.0f, 0.0f), FF_SUCCESS);
    EXPECT_EQ(driver.frame(0.02, 120.0f, 0.0f), FF_SUCCESS);
    for (const std::string& d : driver.stateDifferences()) ADD_FAILURE() << d;
}

TEST_F(FrameDriverTest, FrameWithoutInstanceOrInputFails) {
    FrameDriver driver;
    std::string error;
    EXPECT_FALSE(driver.instantiate(8, 8, &error));  // nothing loaded
    ASSERT_TRUE(driver.load(pluginPath(), true, &error)) << error;
    EXPECT_EQ(driver.frame(0.0, 120.0f, 0.0f), FF_FAIL);
    ASSERT_TRUE(driver.instantiate(8, 8, &error)) << error;
    EXPECT_EQ(driver.frame(0.0, 120.0f, 0.0f), FF_FAIL);  // no input yet
    EXPECT_FALSE(driver.setInput(makeTestCard(8, 8), 4, 4));  // hardware smaller than the image
}

}  // namespace
}  // namespace fx::host
