// A shader program of the effect that fails to build on the user's driver, with the real plugin
// file: the plugin must pass the input through unchanged (the copy pass at full opacity), answer
// FF_SUCCESS and leave the default GL state, frame after frame.
//
// The failure is made by the driver itself, with no seam in the plugin: Mesa writes every shader
// source it is given to MESA_SHADER_DUMP_PATH and replaces a source by the file of the same name
// in MESA_SHADER_READ_PATH. A first run dumps the plugin's shaders, the effect's fragment shader
// is rewritten into something that does not compile, and a second run reads it back. Mesa reads
// both variables once per process, so each run is a child process that starts with no GL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/faults/raw_host.h"
#include "tests/slices/home_folder.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 4;

// Exit statuses of a run.
enum RunResult { kRunOk = 0, kRunNoContext = 2, kRunFailed = 3 };

// Runs the plugin for a few frames in a child process with one Mesa variable set, and writes the
// last output to `out` as raw RGBA rows. The child reports through its exit status only.
int runChild(const char* variable, const fs::path& folder, const fs::path& out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv(variable, folder.c_str(), 1);
        int status = kRunFailed;
        {
            fx::test::RawHost host;
            std::string why;
            if (!host.tryOpen(&why)) {
                status = why.rfind("no GL context", 0) == 0 ? kRunNoContext : kRunFailed;
            } else {
                bool ok = true;
                for (int f = 0; f < kFrames; ++f) {
                    std::vector<std::string> differences;
                    ok = ok && host.frame(&differences) == fx::FF_SUCCESS && differences.empty();
                }
                const fx::host::Image image = host.output();
                std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(image.rgba.data()), long(image.rgba.size()));
                const fx::host::Image& input = host.input;
                std::ofstream(out.string() + ".input", std::ios::binary)
                    .write(reinterpret_cast<const char*>(input.rgba.data()), long(input.rgba.size()));
                status = ok ? kRunOk : kRunFailed;
            }
        }
        std::_Exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : kRunFailed;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FaultShader, EffectShaderThatFailsToBuildPassesTheInputThrough) {
    fx::test::HomeFolder home;  // no preset anywhere: the full frame is bordered
    fx::test::TempDir dir;
    const fs::path dumped = dir.path() / "dump", replaced = dir.path() / "read";
    fs::create_directories(dumped);
    fs::create_directories(replaced);

    const int first = runChild("MESA_SHADER_DUMP_PATH", dumped, dir.path() / "normal.rgba");
    if (first == kRunNoContext) {
        if (fx::test::ciMode()) FAIL() << "no GL context";
        GTEST_SKIP() << "no GL context";
    }
    ASSERT_EQ(first, kRunOk) << "the plugin failed on a healthy driver";

    // The effect's fragment shaders are the ones that read the edge texture; the copy pass's does
    // not, so it keeps working.
    int broken = 0, fragmentShaders = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dumped)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("FS_", 0) != 0) continue;
        ++fragmentShaders;
        const std::string source = slurp(e.path());
        if (source.find("uEdgeTex") == std::string::npos) continue;
        std::ofstream(replaced / name) << source << "\nthis line is not GLSL;\n";
        ++broken;
    }

    ASSERT_GT(fragmentShaders, 0) << "the driver dumped no shader: the copy pass's at least must be there";

    const int second = runChild("MESA_SHADER_READ_PATH", replaced, dir.path() / "broken.rgba");
    ASSERT_EQ(second, kRunOk) << "a frame failed or left GL state behind with a broken shader";
    const std::string input = slurp(dir.path() / "broken.rgba.input");
    const std::string output = slurp(dir.path() / "broken.rgba");
    ASSERT_EQ(output.size(), input.size());
    EXPECT_TRUE(output == input) << "with its shader broken the effect must pass the input through unchanged";
    if (broken == 0) {
        // Nothing of the effect's own reached the driver (the effect draws no borders of its own
        // yet): the run above shows the plain pass-through only.
        EXPECT_TRUE(slurp(dir.path() / "normal.rgba") == input);
    } else {
        EXPECT_FALSE(slurp(dir.path() / "normal.rgba") == input) << "the healthy run drew borders";
    }
}

}  // namespace
