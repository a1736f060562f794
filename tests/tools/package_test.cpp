// The release packages: scripts/package.sh packs the built plugin and tools, and the plugin loads
// and renders from the unpacked folder. The Windows package is checked where a cross-built DLL
// exists (scripts/build-windows.sh; always under CI), and its DLL loaded under Wine where Wine and
// the cross-built fxhost-info.exe are at hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "beadrun_version.h"
#include "tests/support/gl_context.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

namespace fx::test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its standard output and error, then "status=N".
std::string run(const std::string& command) {
    return runCommand("(" + command + ") 2>&1; echo \"status=$?\"").out;
}

bool succeeded(const std::string& log) { return log.size() >= 9 && log.compare(log.size() - 9, 9, "status=0\n") == 0; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path windowsDll() {
    const char* env = std::getenv("BEADRUN_WINDOWS_DLL");
    return env && *env ? fs::path(env) : sourceDir() / "build-windows" / "Beadrun.dll";
}

std::string packCommand(const fs::path& dist, const std::string& which) {
    return "cd " + quoted(sourceDir()) + " && BUILD_DIR=" + quoted(binaryDir()) + " WINDOWS_BUILD_DIR=" +
           quoted(windowsDll().parent_path()) + " DIST_DIR=" + quoted(dist) + " bash scripts/package.sh --no-build " + which;
}

// Every picture the packaged guide shows is in the package, beside it.
void checkGuide(const fs::path& folder) {
    const std::string html = readFile(folder / "user-guide.html");
    ASSERT_NE(html.find("<table>"), std::string::npos);
    // Parsed by hand: std::regex trips gcc 12's maybe-uninitialized warning inside <regex> at -O2.
    int pictures = 0;
    for (size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 5)) {
        const size_t tagEnd = html.find('>', at);
        const size_t src = html.find("src=\"", at);
        if (src == std::string::npos || src > tagEnd) continue;
        const size_t end = html.find('"', src + 5);
        if (end == std::string::npos) break;
        const std::string name = html.substr(src + 5, end - (src + 5));
        ++pictures;
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    }
    EXPECT_GE(pictures, 10);
    for (const char* preset : {"four-screen-stage.xml", "building-facade.xml", "led-wall-strips.xml", "rotated-set.xml"})
        EXPECT_TRUE(fs::is_regular_file(folder / "presets" / preset)) << preset;
}

class Packages : public GlTest {};

TEST_F(Packages, LinuxPackageLoadsAndRendersFromItsFolder) {
    TempDir dir;
    const std::string pack = run(packCommand(dir.path() / "dist", "--linux-only"));
    ASSERT_TRUE(succeeded(pack)) << pack;
    const std::string name = std::string("Beadrun-") + BEADRUN_VERSION + "-linux-x86_64";
    const fs::path archive = dir.path() / "dist" / (name + ".tar.gz");
    ASSERT_TRUE(fs::is_regular_file(archive));
    const std::string unpack = run("tar -xzf " + quoted(archive) + " -C " + quoted(dir.path()));
    ASSERT_TRUE(succeeded(unpack)) << unpack;
    const fs::path folder = dir.path() / name;
    checkGuide(folder);

    const std::string info = run(quoted(folder / "fxhost-info") + " " + quoted(folder / "Beadrun.so"));
    EXPECT_TRUE(succeeded(info)) << info;
    EXPECT_NE(info.find("Zem FX Beadrun"), std::string::npos) << info;
    EXPECT_NE(info.find("parameters  40"), std::string::npos) << info;
    EXPECT_EQ(run(quoted(folder / "fxhost-info") + " --version"), std::string("fxhost-info ") + BEADRUN_VERSION + "\nstatus=0\n");
    EXPECT_EQ(run(quoted(folder / "beadrun-render") + " --version"),
              std::string("beadrun-render ") + BEADRUN_VERSION + "\nstatus=0\n");

    // beadrun-render takes the Beadrun.so beside it; the packaged preset borders its slices.
    const fs::path out = dir.path() / "stage.png";
    const std::string render = run(quoted(folder / "beadrun-render") + " --quiet --size 96x54 --preset " +
                                   quoted(folder / "presets" / "four-screen-stage.xml") + " --out " + quoted(out));
    EXPECT_TRUE(succeeded(render)) << render;
    EXPECT_TRUE(fs::is_regular_file(out));
}

TEST(WindowsPackage, HoldsTheDllTheGuideAndThePresets) {
    const fs::path dll = windowsDll();
    if (!fs::is_regular_file(dll)) {
        if (ciMode()) FAIL() << "no cross-built plugin at " << dll;
        GTEST_SKIP() << "no cross-built plugin at " << dll << " (bash scripts/build-windows.sh)";
    }
    TempDir dir;
    const std::string pack = run(packCommand(dir.path() / "dist", "--windows-only"));
    ASSERT_TRUE(succeeded(pack)) << pack;
    const std::string name = std::string("Beadrun-") + BEADRUN_VERSION + "-windows-x64";
    const fs::path archive = dir.path() / "dist" / (name + ".zip");
    const std::string unpack = run("unzip -q " + quoted(archive) + " -d " + quoted(dir.path()));
    ASSERT_TRUE(succeeded(unpack)) << unpack;
    const fs::path folder = dir.path() / name;
    checkGuide(folder);
    const std::string packed = readFile(folder / "Beadrun.dll");
    EXPECT_TRUE(packed == readFile(dll)) << "the package holds the built DLL";

    // The version resource: its strings are UTF-16LE.
    auto utf16 = [](const std::string& s) {
        std::string w;
        for (char c : s) w += std::string{c, '\0'};
        return w;
    };
    EXPECT_NE(packed.find(utf16("FileVersion")), std::string::npos);
    EXPECT_NE(packed.find(utf16(std::string("ProductVersion") + '\0' + BEADRUN_VERSION)), std::string::npos);

    // Loaded as a Windows host does, under Wine, when it and the cross-built fxhost-info are here
    // (Debian's wine64 keeps its loader off the PATH; scripts/wine-run.sh looks in the same places).
    const fs::path infoExe = dll.parent_path() / "fxhost-info.exe";
    if (!fs::is_regular_file(infoExe) || !succeeded(run("command -v wine64 || command -v /usr/lib/wine/wine64 || command -v wine"))) {
        if (ciMode()) FAIL() << "no Wine or no " << infoExe;
        GTEST_SKIP() << "no Wine or no " << infoExe << ": the DLL was not loaded";
    }
    const std::string info = run("bash " + quoted(sourceDir() / "scripts" / "wine-run.sh") + " " + quoted(infoExe) + " " +
                                 quoted(folder / "Beadrun.dll"));
    EXPECT_TRUE(succeeded(info)) << info;
    EXPECT_NE(info.find("Zem FX Beadrun"), std::string::npos) << info;
    EXPECT_NE(info.find("parameters  40"), std::string::npos) << info;
}

}  // namespace
}  // namespace fx::test
