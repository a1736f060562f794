// The built Beadrun plugin as a host sees it: its exports, identity, the 40 host parameters with
// groups, types, defaults, ranges and option texts, and its answers to misuse. Each TEST runs in
// its own process, so each loads the file afresh.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "host/global_query.h"
#include "tests/support/beadrun_host_answers.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

std::string pluginPath() { return (test::binaryDir() / "Beadrun.so").string(); }

struct Loaded {
    host::PluginLibrary lib;
    Loaded() {
        std::string error;
        EXPECT_TRUE(lib.open(pluginPath(), &error)) << error;
    }
};

TEST(PluginBinary, ExportsExactlyPlugMainAndSetLogCallback) {
    const std::string cmd = "nm -D --defined-only '" + pluginPath() + "'";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char addr[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3) names.insert(name);
    }
    ASSERT_EQ(pclose(f), 0) << cmd;
    EXPECT_EQ(names, (std::set<std::string>{"plugMain", "SetLogCallback"}));
}

TEST(PluginBinary, LoadingAndUnloadingLeavesNoMemoryBehind) {
    // Hosts load a plugin file to list it and again to use it. The C++ run time linked into the
    // plugin keeps a 71 KiB emergency pool for exceptions; it must go when the plugin is unloaded.
    auto cycle = [] {
        host::PluginLibrary lib;
        std::string error;
        ASSERT_TRUE(lib.open(pluginPath(), &error)) << error;
        lib.close();
    };
    cycle();  // the dynamic loader's own first-time state
    const int64_t before = int64_t(mallinfo2().uordblks);
    constexpr int kCycles = 20;
    for (int i = 0; i < kCycles; ++i) cycle();
    const int64_t grown = int64_t(mallinfo2().uordblks) - before;
    EXPECT_LT(grown, 16 * 1024) << "bytes still allocated after " << kCycles << " loads and unloads";
}

TEST(PluginBinary, Identity) {
    Loaded p;
    EXPECT_TRUE(p.lib.hasSetLogCallback());
    const host::GlobalReport r = host::queryGlobal(p.lib);
    ASSERT_TRUE(r.ok) << r.error;
    test::expectBeadrunIdentity(r);
    EXPECT_EQ(r.capSetTime, FF_FALSE);
    EXPECT_EQ(r.capTopLeft, FF_FALSE);
    EXPECT_EQ(p.lib.callNumber(FF_DEINITIALISE, 0).UIntValue, FF_SUCCESS);
}

TEST(PluginBinary, FortyParametersAsAHostSeesThem) {
    Loaded p;
    const host::GlobalReport r = host::queryGlobal(p.lib);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.params.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        const host::HostParamReport& got = r.params[i];
        const test::BeadrunParamRow& want = test::kBeadrunParams[i];
        EXPECT_EQ(got.name, want.name) << i;
        EXPECT_EQ(got.group, want.group) << i;
        EXPECT_EQ(got.type, want.type) << want.name;
        if (want.type != FF_TYPE_TEXT && want.type != FF_TYPE_FILE) {
            EXPECT_NEAR(got.defaultValue, want.def, 1e-4f) << want.name;
        }
        if (want.type == FF_TYPE_STANDARD || want.type == FF_TYPE_INTEGER) {
            EXPECT_TRUE(got.rangeAnswered) << want.name;
            EXPECT_EQ(got.minValue, want.min) << want.name;
            EXPECT_EQ(got.maxValue, want.max) << want.name;
        }
        if (want.type == FF_TYPE_OPTION) {
            ASSERT_EQ(got.elements.size(), want.options) << want.name;
            for (uint32_t e = 0; e < got.elements.size(); ++e) EXPECT_EQ(got.elements[e].value, float(e)) << want.name;
        }
        EXPECT_TRUE(got.visible) << want.name;
        EXPECT_EQ(got.usage, FF_USAGE_STANDARD) << want.name;
    }
    EXPECT_EQ(r.indexOf("Source Mix"), 39);
    EXPECT_EQ(r.params[10].elements[8].name, "Dash Dot");
    EXPECT_EQ(r.params[10].elements[12].name, "Triple Dash");
    EXPECT_EQ(r.params[10].elements[63].name, "Triple Dash Rows");
    EXPECT_EQ(r.params[0].elements[1].name, "Grid");
    EXPECT_EQ(r.params[1].elements[12].name, "12");
    EXPECT_EQ(r.params[11].elements[11].name, "Custom A/B");
    EXPECT_EQ(r.params[25].elements[1].name, "Whole Loop");
    EXPECT_EQ(r.params[26].elements[1].name, "Gap");
    EXPECT_EQ(r.params[27].elements[7].name, "Static");
    EXPECT_EQ(r.params[29].elements[4].name, "1/2 Beat");
    EXPECT_EQ(r.params[8].fileExtensions, std::vector<std::string>{"xml"});
    EXPECT_EQ(r.params[8].defaultText, "");
    EXPECT_EQ(r.params[4].defaultText, "");
    EXPECT_EQ(r.params[2].elementCount, 1u);
    EXPECT_EQ(r.params[36].elementCount, 0u);  // boolean
}

TEST(PluginBinary, PreRangeHostNeverAsksForRanges) {
    Loaded p;
    const host::GlobalReport r = host::queryGlobal(p.lib, /*askRanges=*/false);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.params.size(), 40u);
    for (const auto& param : r.params) EXPECT_FALSE(param.rangeAnswered) << param.name;
    // Defaults are still declared: a pre-2.1 host reads 30 for "Spacing".
    EXPECT_EQ(r.params[21].defaultValue, 30.0f);
}

TEST(PluginBinary, InstantiationWithoutAGlContextIsRefusedCleanly) {
    Loaded p;
    ASSERT_EQ(p.lib.callNumber(FF_INITIALISE_V2, 0).UIntValue, FF_SUCCESS);
    FFGLViewportStruct vp{0, 0, 640, 360};
    const FFMixed id = p.lib.callPointer(FF_INSTANTIATE_GL, &vp);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(id.PointerValue), uintptr_t{0xFFFFFFFFu});
    // The library stays usable.
    EXPECT_EQ(p.lib.callNumber(FF_GET_NUM_PARAMETERS, 0).UIntValue, 40u);
    EXPECT_EQ(p.lib.callNumber(FF_DEINITIALISE, 0).UIntValue, FF_SUCCESS);
}

TEST(PluginBinary, MisuseThroughTheExport) {
    Loaded p;
    p.lib.setLogCallback(nullptr);
    struct Row {
        const char* what;
        uint32_t code;
        const void* input;
        uintptr_t expected;
    } rows[] = {
        {"retired initialise", 1, nullptr, 0xFFFFFFFFu},
        {"unknown code", 77, nullptr, 0xFFFFFFFFu},
        {"get parameter without instance", FF_GET_PARAMETER, nullptr, 0xFFFFFFFFu},
        {"process without instance", FF_PROCESS_OPENGL, nullptr, 0xFFFFFFFFu},
        {"range null", FF_GET_RANGE, nullptr, 0xFFFFFFFFu},
        {"group null", FF_GET_PARAM_GROUP, nullptr, 0xFFFFFFFFu},
        {"element name null", FF_GET_PARAMETER_ELEMENT_NAME, nullptr, 0},
        {"instantiate null viewport", FF_INSTANTIATE_GL, nullptr, 0xFFFFFFFFu},
    };
    for (const Row& r : rows)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.lib.callPointer(r.code, r.input).PointerValue), r.expected) << r.what;
    EXPECT_EQ(p.lib.callNumber(FF_GET_PARAMETER_NAME, 40).PointerValue, nullptr);
    EXPECT_EQ(p.lib.callNumber(FF_GET_PARAMETER_TYPE, 40).UIntValue, FF_FAIL);
}

}  // namespace
}  // namespace fx
