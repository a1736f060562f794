// Beadrun.dll loaded as a Windows host loads it (LoadLibraryW, GetProcAddress) and asked what a
// host asks before it makes an instance: identity, capabilities and the 40 parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/global_query.h"
#include "tests/support/beadrun_host_answers.h"
#include "tests/support/test_env.h"
#include "tests/windows/win_test_util.h"

namespace {

using namespace fx;

// Each test gets a fresh fixture object, so the library is opened anew before every test body and
// told to deinitialise afterwards.
class WindowsPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = wintest::toUtf8(test::binaryDir() / "Beadrun.dll");
        std::string error;
        // A fatal failure here skips the test body, so the tests can use the plugin without
        // checking that it opened.
        ASSERT_TRUE(plugin.open(path, &error)) << error;
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, hence the check. The call is made here because the
        // member is destroyed only after TearDown.
        if (plugin.isOpen()) plugin.callNumber(FF_DEINITIALISE, 0);
    }
    host::PluginLibrary plugin;
};

TEST_F(WindowsPlugin, ExportsBothFunctionsByTheirPlainNames) {
    // GetModuleHandleW finds only modules already in the process and adds no reference, so a
    // handle here shows that SetUp loaded the DLL, and it must not be freed.
    const HMODULE h = GetModuleHandleW(L"Beadrun.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(GetProcAddress(h, "plugMain"), nullptr);
    EXPECT_NE(GetProcAddress(h, "SetLogCallback"), nullptr);
    // No decorated or C++ names leak next to them.
    EXPECT_EQ(GetProcAddress(h, "plugMain@12"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "_plugMain"), nullptr);
    EXPECT_TRUE(plugin.hasSetLogCallback());
}

TEST_F(WindowsPlugin, AnswersTheIdentity) {
    const host::GlobalReport r = host::queryGlobal(plugin);
    ASSERT_TRUE(r.ok) << r.error;
    test::expectBeadrunIdentity(r);
    EXPECT_EQ(r.initialiseResult, FF_SUCCESS);
}

TEST_F(WindowsPlugin, ListsTheFortyParametersInOrder) {
    const auto& rows = test::kBeadrunParams;
    const host::GlobalReport r = host::queryGlobal(plugin);
    ASSERT_TRUE(r.ok) << r.error;
    // Fatal, because the loop indexes both lists by the same i.
    ASSERT_EQ(r.params.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const host::HostParamReport& p = r.params[i];
        // Comparing the reported index with the position checks the order as well as the contents.
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.name, rows[i].name) << "index " << i;
        EXPECT_EQ(p.group, rows[i].group) << rows[i].name;
        EXPECT_EQ(p.type, rows[i].type) << rows[i].name;
    }
}

TEST_F(WindowsPlugin, AnswersOptionsFilesAndColoursLikeAnyHostExpects) {
    const host::GlobalReport r = host::queryGlobal(plugin);
    ASSERT_TRUE(r.ok) << r.error;
    // Also guards the fixed indices below, which reach 19 (16 + 3).
    ASSERT_EQ(r.params.size(), 40u);

    const host::HostParamReport& slices = r.params[0];
    ASSERT_EQ(slices.elements.size(), 3u);
    EXPECT_EQ(slices.elements[0].name, "Advanced Output");
    EXPECT_EQ(slices.elements[2].name, "Full Frame");

    const host::HostParamReport& border = r.params[10];
    ASSERT_EQ(border.elements.size(), 64u);
    EXPECT_EQ(border.elements[8].name, "Dash Dot");
    // Each option's value is its position, so element 8, "Dash Dot", must carry 8.0.
    for (size_t j = 0; j < border.elements.size(); ++j) EXPECT_EQ(border.elements[j].value, static_cast<float>(j));

    const host::HostParamReport& file = r.params[8];
    EXPECT_EQ(file.fileExtensions, (std::vector<std::string>{"xml"}));
    EXPECT_EQ(file.defaultText, "");

    // FF2BD6: hue (max red) ((g - b) / (max - min)) mod 6 / 6 = 0.8656, saturation 0.8314;
    // 00E5FF: hue ((r - g) / (max - min) + 4) / 6 = 0.5170, saturation 1. Brightness and alpha 1.
    struct Colour {
        // Index of the hue; saturation, brightness and alpha follow it, so 12 covers parameters 12
        // to 15.
        size_t first;
        float hue, saturation;
    };
    for (const Colour c : {Colour{12, 0.8656f, 0.8314f}, Colour{16, 0.5170f, 1.0f}}) {
        // The expected numbers are rounded to four decimals, so an exact comparison would fail.
        EXPECT_NEAR(r.params[c.first].defaultValue, c.hue, 1e-3f) << r.params[c.first].name;
        EXPECT_NEAR(r.params[c.first + 1].defaultValue, c.saturation, 1e-3f);
        EXPECT_FLOAT_EQ(r.params[c.first + 2].defaultValue, 1.0f);
        EXPECT_FLOAT_EQ(r.params[c.first + 3].defaultValue, 1.0f);
    }
}

}  // namespace
