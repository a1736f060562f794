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

#include "host/egl_context.h"
#include "host/gl_state_check.h"
#include "host/global_query.h"
#include "host/image.h"
#include "host/plugin_library.h"
#include "tests/slices/home_folder.h"
#include "tests/support/test_env.h"

namespace {

using namespace fx;
using fx::host::Image;

constexpr int kSize = 128;  // px; the border bands stay near the edges, the middle shows the input

uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

class RawHost {
public:
    // Loads the plugin, runs the global queries (declared units) and instantiates on a fresh
    // framebuffer with an opaque input. Fails the test on any refusal.
    void open() {
        std::string error;
        if (!context_.create(&error)) {
            if (test::ciMode()) FAIL() << "no GL context: " << error;
            GTEST_SKIP() << "no GL context: " << error;
        }
        ASSERT_TRUE(lib.open((test::binaryDir() / "Beadrun.so").string(), &error)) << error;
        report = host::queryGlobal(lib, true);
        ASSERT_TRUE(report.ok) << report.error;

        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        input = host::makeTestCard(kSize, kSize);
        std::vector<uint8_t> rows(input.rgba.size());
        for (int y = 0; y < kSize; ++y)  // GL rows bottom first
            std::memcpy(&rows[size_t(y) * kSize * 4], input.pixel(0, kSize - 1 - y), size_t(kSize) * 4);
        glGenTextures(1, &inputTex_);
        glBindTexture(GL_TEXTURE_2D, inputTex_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        inputInfo_ = FFGLTextureStruct{kSize, kSize, kSize, kSize, inputTex_};
        restore();
        host::restoreDefaultGlState(fbo, kViewport);

        FFGLViewportStruct vp{0, 0, kSize, kSize};
        const FFMixed answer = lib.callPointer(FF_INSTANTIATE_GL, &vp);
        ASSERT_FALSE(host::isNoValue(answer.PointerValue)) << "FF_INSTANTIATE_GL refused";
        instance = answer.PointerValue;
    }

    ~RawHost() {
        if (instance) {
            restore();
            lib.callNumber(FF_DEINSTANTIATE_GL, 0, instance);
        }
        if (report.ok) lib.callNumber(FF_DEINITIALISE, 0);
        if (context_.valid()) {
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &colour_);
            glDeleteTextures(1, &inputTex_);
        }
    }

    // FF_SET_PARAMETER through plugMain; callable from any thread.
    uint32_t setFloat(uint32_t index, float v) const {
        SetParameterStruct s{};
        s.ParameterNumber = index;
        s.NewParameterValue.PointerValue = nullptr;
        s.NewParameterValue.UIntValue = bits(v);
        return lib.callPointer(FF_SET_PARAMETER, &s, instance).UIntValue;
    }
    uint32_t setText(uint32_t index, const char* text) const {
        SetParameterStruct s{};
        s.ParameterNumber = index;
        s.NewParameterValue.PointerValue = const_cast<char*>(text);
        return lib.callPointer(FF_SET_PARAMETER, &s, instance).UIntValue;
    }
    void setTime(double t) const { lib.callPointer(FF_SET_TIME, &t, instance); }
    void setBeat(float bpm, float phase) const {
        const SetBeatinfoStruct b{bpm, phase};
        lib.callPointer(FF_SET_BEATINFO, &b, instance);
    }

    // One FF_PROCESS_OPENGL with the host's framebuffer bound, then the state check: every
    // difference from the default state is returned (and put right, so the next frame starts
    // clean).
    uint32_t frame(std::vector<std::string>* differences) {
        restore();
        FFGLTextureStruct* inputs[1] = {&inputInfo_};
        const ProcessOpenGLStruct process{1, inputs, fbo};
        const uint32_t result = lib.callPointer(FF_PROCESS_OPENGL, &process, instance).UIntValue;
        const std::vector<std::string> found = host::checkDefaultGlState(fbo, kViewport);
        if (differences) differences->insert(differences->end(), found.begin(), found.end());
        if (!found.empty()) host::restoreDefaultGlState(fbo, kViewport);
        return result;
    }

    Image output() const {
        Image out(kSize, kSize);
        std::vector<uint8_t> rows(out.rgba.size());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        for (int y = 0; y < kSize; ++y) std::memcpy(out.pixel(0, kSize - 1 - y), &rows[size_t(y) * kSize * 4], size_t(kSize) * 4);
        return out;
    }

    // The middle of the frame, away from every border band, shows the input unchanged.
    void expectInputInTheMiddle() const {
        const Image out = output();
        int differing = 0;
        for (int y = kSize / 4; y < 3 * kSize / 4; ++y)
            for (int x = kSize / 4; x < 3 * kSize / 4; ++x)
                if (std::memcmp(out.pixel(x, y), input.pixel(x, y), 4) != 0) ++differing;
        EXPECT_EQ(differing, 0) << "pixels of the middle quarter that differ from the input";
    }

    void restore() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kSize, kSize);
    }

    static constexpr int32_t kViewport[4] = {0, 0, kSize, kSize};
    host::PluginLibrary lib;
    host::GlobalReport report;
    FFInstanceID instance = nullptr;
    GLuint fbo = 0;
    Image input;

private:
    host::EglContext context_;
    GLuint colour_ = 0, inputTex_ = 0;
    FFGLTextureStruct inputInfo_{};
};

// Keeps discovery inside an empty temporary home: the slices are the full frame.
class FaultHost : public ::testing::Test {
protected:
    test::HomeFolder home;
    RawHost host;
};

// Three host threads send values, texts and events to every parameter, and read values and display
// texts back, while the GL thread runs frames. Values include NaN, infinities and out-of-range
// numbers; texts include the empty text and 5000 bytes.
TEST_F(FaultHost, ParametersFromSeveralThreadsDuringFrames) {
    host.open();
    if (HasFatalFailure() || IsSkipped()) return;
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
    host.expectInputInTheMiddle();
}

// A host that never calls FF_SET_TIME or FF_SET_BEATINFO: the plugin keeps its own clock and a
// tempo of 120, and draws every frame.
TEST_F(FaultHost, NeverSendsTimeOrBeat) {
    host.open();
    if (HasFatalFailure() || IsSkipped()) return;
    std::vector<std::string> differences;
    for (int f = 0; f < 20; ++f) EXPECT_EQ(host.frame(&differences), FF_SUCCESS) << "frame " << f;
    EXPECT_TRUE(differences.empty()) << differences.front();
    host.expectInputInTheMiddle();
}

// Beats that make no sense: NaN, infinite and negative tempos, phases outside 0..1.
TEST_F(FaultHost, NonsenseTimeAndBeat) {
    host.open();
    if (HasFatalFailure() || IsSkipped()) return;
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
    host.expectInputInTheMiddle();
}

// The host leaves GL errors pending before a frame (invalid enum, invalid operation, invalid
// value). The plugin clears them first, so that its own checks are not confused, draws as
// usual and leaves no error behind.
TEST_F(FaultHost, GlErrorsLeftByTheHostBeforeAFrame) {
    host.open();
    if (HasFatalFailure() || IsSkipped()) return;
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
    host.expectInputInTheMiddle();
}

}  // namespace
