// beadrun-inspect, the built program, run as a user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "slices/file_system.h"
#include "tests/support/test_env.h"

namespace {

struct Result {
    std::string out;
    int status;
};

Result inspect(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " '" + (fx::test::binaryDir() / "beadrun-inspect").string() + "' " + args + " 2>/dev/null";
    Result r{{}, -1};
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(Inspect, SlicesOfARealFile) {
    FX_REQUIRE_FIXTURES();
    const Result r = inspect("--slices " + quoted(fx::test::fixturesDir() / "arena7_13_mask_shapeobject_umlaut.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"ok\": true, \"compWidth\": 1920, \"compHeight\": 1080, \"screenCount\": 1, \"presetFile\": \"\", "
              "\"slices\": [{\"name\": \"Slice 2\", \"screen\": 1, \"enabled\": true, "
              "\"points\": [371, 176, 1920, 176, 1920, 1080, 371, 1080]}]}\n");
}

TEST(Inspect, NamesAndNumbersRoundTrip) {
    fx::test::TempDir dir;
    // Name: quote, backslash, control byte, zero byte, valid UTF-8 (U+00FC), a stray byte 0xFF,
    // and an encoded surrogate, which is not valid UTF-8.
    const auto file = dir.write("t.xml",
        "<ScreenSetup presetFile=\"Show &quot;1&quot;\"><CurrentCompositionTextureSize width=\"nan\" height=\"-1e39\"/>"
        "<screens><Screen/><Screen><layers><Slice><Params><Param name=\"Name\" value=\"a&quot;b\\c&#1;&#0;\xC3\xBC\xFF&#xD800;\"/>"
        "<Param name=\"Enabled\" value=\"0\"/></Params><InputRect><v x=\"0.1\" y=\"123456.789\"/><v x=\"-2.5\" y=\"1e-5\"/>"
        "<v x=\"3\" y=\"4\"/></InputRect></Slice></layers></Screen></screens></ScreenSetup>");
    const Result r = inspect("--slices " + quoted(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"ok\": true, \"compWidth\": NaN, \"compHeight\": -Infinity, \"screenCount\": 2, \"presetFile\": \"Show \\\"1\\\"\", "
              "\"slices\": [{\"name\": \"a\\\"b\\\\c\\u0001\\u0000\xC3\xBC\\u00ff\\u00ed\\u00a0\\u0080\", \"screen\": 2, \"enabled\": false, "
              "\"points\": [0.100000001, 123456.789, -2.5, 9.99999975e-06, 3, 4]}]}\n");
}

TEST(Inspect, UnreadableFileAndUsage) {
    fx::test::TempDir dir;
    const Result missing = inspect("--slices " + quoted(dir.path() / "missing.xml"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "{\"ok\": false, \"compWidth\": 0, \"compHeight\": 0, \"screenCount\": 0, \"presetFile\": \"\", \"slices\": []}\n");
    EXPECT_EQ(inspect("").status, 2);
    EXPECT_EQ(inspect("--slices").status, 2);
    EXPECT_EQ(inspect("--bogus x").status, 2);
}

TEST(Inspect, DiscoverShowsTheChoiceAndItsStamp) {
    fx::test::TempDir home;
    const auto setup = home.write("Documents/Resolume Arena/Preferences/AdvancedOutput.xml", "<ScreenSetup/>            ");
    const Result r = inspect("--discover", "HOME=" + quoted(home.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"path\": \"" + setup.string() + "\", \"stamp\": " + std::to_string(fx::fileStamp(setup.string())) + "}\n");

    fx::test::TempDir empty;
    EXPECT_EQ(inspect("--discover", "HOME=" + quoted(empty.path())).out, "{\"path\": \"\", \"stamp\": 0}\n");
}

}  // namespace
