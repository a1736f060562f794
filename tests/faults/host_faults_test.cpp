// Hosts that misbehave, against the real plugin file (Beadrun.so) loaded through its exported
// plugMain on a real headless GL context. A small host of our own drives it here, because the
// faults are exactly what a well-behaved host (fxhost's frame driver) never does: parameters sent
// from several threads while frames run, no time or beat ever sent, GL errors left pending before
// a frame. What must hold: every frame answers FF_SUCCESS, the input still shows where the effect
// draws no border, and each frame leaves the host's default GL state with no error pending.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/raw_host.h"
#include "tests/slices/home_folder.h"
#include "tests/support/test_env.h"

namespace {

using namespace fx;
using fx::test::RawHost;

// Keeps discovery inside an empty temporary home: the slices are the full frame.
class FaultHost : public ::testing::Test {
protected:
    test::HomeFolder home;
    RawHost host;
};

// Opens the host; skips (fails under CI) without a GL context.
#define FX_OPEN_HOST()                                                                              \
    do {                                                                                            \
        std::string why_;                                                                           \
        if (!host.tryOpen(&why_)) {                                                                 \
            if (why_.rfind("no GL context", 0) == 0 && !::fx::test::ciMode()) GTEST_SKIP() << why_; \
            FAIL() << why_;                                                                         \
        }                                                                                           \
    } while (0)

// Three host threads send values, texts and events to every parameter, and read values and display
// texts back, while the GL thread runs frames. Values include NaN, infinities and out-of-range
// numbers; texts include the empty text and 5000 bytes.
TEST_F(FaultHost, ParametersFromSeveralThreadsDuringFrames) {
    FX_OPEN_HOST();
    const uint32_t count = uint32_t(host.report.params.size());
    ASSERT_EQ(count, 40u);

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    auto sender = [&](unsigned seed) {
        std::mt19937 rng(seed);
        const std::string longText(5000, 'x');
        const char* const texts[] = {"", "Left, top", "  /no/such/file.xml  ", longText.c_str(), "Z:\\Shows\\x.xml"};
        const float values[] = {0.0f, 0.5f, 1.0f, -3.0f, 1e9f, NAN, INFINITY, 7.0f, 0.25f, 64.0f};
        while (!stop.load()) {
            const uint32_t p = rng() % count;
            const uint32_t type = host.report.params[p].type;
            if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE) {
                host.setText(p, texts[rng() % 5]);
                host.lib.callNumber(FF_GET_PARAMETER, p, host.instance);
            } else {
                host.setFloat(p, values[rng() % 10]);
                host.lib.callNumber(FF_GET_PARAMETER, p, host.instance);
            }
            ++calls;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t) threads.emplace_back(sender, 100 + t);

    std::vector<std::string> differences;
    int failed = 0;
    for (int f = 0; f < 40; ++f) {
        host.setTime(f / 60.0);
        if (host.frame(&differences) != FF_SUCCESS) ++failed;
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(differences.empty()) << differences.front();
    EXPECT_GT(calls.load(), 0);

    // Whatever arrived last, every value the host reads back lies in its declared range.
    for (uint32_t p = 0; p < count; ++p) {
        const host::HostParamReport& r = host.report.params[p];
        if (r.type == FF_TYPE_TEXT || r.type == FF_TYPE_FILE || r.type == FF_TYPE_EVENT || r.type == FF_TYPE_OPTION) continue;
        const uint32_t answer = host.lib.callNumber(FF_GET_PARAMETER, p, host.instance).UIntValue;
        float v;
        std::memcpy(&v, &answer, sizeof v);
        EXPECT_TRUE(std::isfinite(v)) << r.name;
        EXPECT_GE(v, std::min(r.minValue, 0.0f)) << r.name;
        EXPECT_LE(v, std::max(r.maxValue, 1.0f)) << r.name;
    }
    // And the effect still draws normally afterwards.
    for (uint32_t p = 0; p < count; ++p) {
        const host::HostParamReport& r = host.report.params[p];
        if (r.type == FF_TYPE_TEXT || r.type == FF_TYPE_FILE) host.setText(p, r.defaultText.c_str());
        else if (r.type != FF_TYPE_EVENT) host.setFloat(p, r.defaultValue);
    }
    EXPECT_EQ(host.frame(&differences), FF_SUCCESS);
    EXPECT_EQ(host.middleDifferences(), 0) << "the middle of the frame shows the input";
}

// A host that never calls FF_SET_TIME or FF_SET_BEATINFO: the plugin keeps its own clock and a
// tempo of 120, and draws every frame.
TEST_F(FaultHost, NeverSendsTimeOrBeat) {
    FX_OPEN_HOST();
    std::vector<std::string> differences;
    for (int f = 0; f < 20; ++f) EXPECT_EQ(host.frame(&differences), FF_SUCCESS) << "frame " << f;
    EXPECT_TRUE(differences.empty()) << differences.front();
    EXPECT_EQ(host.middleDifferences(), 0) << "the middle of the frame shows the input";
}

// Beats that make no sense: NaN, infinite and negative tempos, phases outside 0..1.
TEST_F(FaultHost, NonsenseTimeAndBeat) {
    FX_OPEN_HOST();
    const float bpms[] = {NAN, INFINITY, -120.0f, 0.0f, 1e30f, 128.0f};
    const float phases[] = {NAN, -INFINITY, -5.0f, 1.0f, 37.5f, 0.5f};
    const double times[] = {NAN, -1.0, 1e300, 0.0, INFINITY, 2.0};
    std::vector<std::string> differences;
    for (int f = 0; f < 6; ++f) {
        host.setTime(times[f]);
        host.setBeat(bpms[f], phases[f]);
        EXPECT_EQ(host.frame(&differences), FF_SUCCESS) << "frame " << f;
    }
    EXPECT_TRUE(differences.empty()) << differences.front();
    EXPECT_EQ(host.middleDifferences(), 0) << "the middle of the frame shows the input";
}

// The host leaves GL errors pending before a frame (invalid enum, invalid operation, invalid
// value). The plugin clears them first, so that its own checks are not confused, draws as
// usual and leaves no error behind.
TEST_F(FaultHost, GlErrorsLeftByTheHostBeforeAFrame) {
    FX_OPEN_HOST();
    std::vector<std::string> differences;
    ASSERT_EQ(host.frame(&differences), FF_SUCCESS);
    for (int f = 0; f < 5; ++f) {
        host.restore();
        glEnable(0x7FFF);                      // GL_INVALID_ENUM
        glBindTexture(GL_TEXTURE_2D, 987654);  // a name never generated: GL_INVALID_OPERATION in core
        glViewport(0, 0, -1, -1);              // GL_INVALID_VALUE (the viewport stays as it was)
        ASSERT_NE(glGetError(), GLenum(GL_NO_ERROR)) << "the errors were not raised";
        glEnable(0x7FFF);
        EXPECT_EQ(host.frame(&differences), FF_SUCCESS);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "an error left behind by frame " << f;
    }
    EXPECT_TRUE(differences.empty()) << differences.front();
    EXPECT_EQ(host.middleDifferences(), 0) << "the middle of the frame shows the input";
}

}  // namespace
