// beadrun-soak, the built program, run as a user would run it: a show of eight instances on one
// context under host threads, preset file rewrites and instance replacement, for a minute under CI
// and a few seconds otherwise. It must end with no failed frame, GL error, GL state left changed,
// GL object left alive or stray delete, and without a crash (and, under the ASan suite, without a
// sanitizer report).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

namespace {

// Standard output and error; status -1 when the program did not exit (a crash).
fx::test::CommandResult soak(const std::string& args) {
    return fx::test::runCommand("'" + (fx::test::binaryDir() / "beadrun-soak").string() + "' " + args + " 2>&1");
}

long long figure(const std::string& out, const std::string& line) {
    // The report's lines: the name, blanks, the figure (parsed by hand: std::regex trips gcc 12's
    // maybe-uninitialized warning inside <regex> at -O2).
    const size_t at = out.find("\n" + line + " ");
    if (at == std::string::npos) return -1;
    const size_t digits = out.find_first_not_of(' ', at + 1 + line.size());
    if (digits == std::string::npos || out[digits] < '0' || out[digits] > '9') return -1;
    return std::stoll(out.substr(digits, out.find_first_not_of("0123456789", digits) - digits));
}

// The program's exit status when it has no GL context or plugin.
constexpr int kSetupFailed = 3;

TEST(Soak, AShowOfEightInstancesStaysClean) {
    FX_REQUIRE_FIXTURES();
    const int seconds = fx::test::ciMode() ? 60 : 5;
    // llvmpipe draws a few frames a second here, so an instance is replaced after every host frame
    // (8 frames) instead of every 500, and the reference figures are taken after 24 frames.
    // Every new look (style, palette, animation, glow on or off) an instance meets builds one more
    // border program, up to 12 per instance, and the host threads change looks a thousand times a
    // second: within a minute the caches are still filling, so GL objects may peak up to 8 x 12
    // above the warm-up. Memory is judged with the show closed (no instance, no context; the
    // program's default bounds), so neither the programs and layout buffers of the looks met nor
    // what the driver keeps in its context count; under ASan it is not judged and LeakSanitizer
    // checks the heap instead.
    const fx::test::CommandResult r = soak("--seconds " + std::to_string(seconds) +
                           " --replace-every 8 --warmup-frames 24 --max-gl-growth 100" +
                           " --fixtures '" + fx::test::fixturesDir().string() + "'");
    if (r.status == kSetupFailed && r.out.find("no GL context") != std::string::npos && !fx::test::ciMode()) {
        GTEST_SKIP() << r.out;
    }
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nresult                ok"), std::string::npos) << r.out;
    EXPECT_EQ(figure(r.out, "GL errors"), 0) << r.out;
    EXPECT_EQ(figure(r.out, "GL state not restored"), 0) << r.out;
    EXPECT_GE(figure(r.out, "instances replaced"), 1) << r.out;
    EXPECT_GT(figure(r.out, "parameter calls"), 0) << r.out;
    EXPECT_GT(figure(r.out, "preset file rewrites"), 0) << r.out;
}

TEST(Soak, BadCommandLine) {
    EXPECT_EQ(soak("--instances 0").status, 2);
    EXPECT_EQ(soak("--size 640").status, 2);
    EXPECT_EQ(soak("--no-such-option 1").status, 2);
    EXPECT_EQ(soak("--max-heap-growth nan").status, 2);
    EXPECT_EQ(soak("--max-rss-growth inf").status, 2);
    const fx::test::CommandResult help = soak("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--replace-every"), std::string::npos);
}

}  // namespace
