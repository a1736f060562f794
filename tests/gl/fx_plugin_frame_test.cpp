// The effect base's frame on a real context, with a test clock: time step, tempo, beat, the
// one-time build, the pass-through and the end-of-frame reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ffgl/gl_table.h"
#include "gl/gl_call_tally.h"
#include "gl/gl_texture.h"
#include "host/gl_state_check.h"
#include "plugin/fx_clock.h"
#include "plugin/fx_plugin.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_target.h"

namespace fx {
namespace {

const ParamDesc kParams[] = {
    {"Opacity", ParamKind::Float, 1.0f, 0.0f, 1.0f, nullptr, nullptr, 0},
};

// An effect whose build and render a test controls; it records every frame it is handed.
class ProbeEffect : public FxPlugin {
public:
    ProbeEffect() : FxPlugin(PluginDesc{kParams, 1}) {}
    bool buildResult = true;
    bool buildThrows = false;
    bool renderThrows = false;
    int builds = 0;
    int releases = 0;
    std::vector<FxFrame> frames;

    bool effectBuild() override {
        ++builds;
        if (buildThrows) throw std::runtime_error("build");
        return buildResult;
    }
    void effectRelease() override { ++releases; }
    void effectRender(const FxFrame& frame) override {
        frames.push_back(frame);
        // Draw solid green and leave state behind that the frame must reset.
        gl.clearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.clear(GL_COLOR_BUFFER_BIT);
        gl.enable(GL_BLEND);
        gl.blendFunc(GL_SRC_ALPHA, GL_ONE);
        gl.enable(GL_SCISSOR_TEST);
        gl.scissor(0, 0, 1, 1);
        gl.useProgram(copyProgram().id);
        gl.activeTexture(GL_TEXTURE5);
        gl.bindTexture(GL_TEXTURE_2D, frame.inputTex);
        gl.viewport(0, 0, 1, 1);
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (renderThrows) throw std::runtime_error("render");
    }
};

double testNow = 100.0;
double testClock() { return testNow; }

}  // namespace

// Outside the anonymous namespace: FxPlugin names it a friend, so that a test can take GL away.
class FxPluginFrameTest : public test::GlTest {
protected:
    static void setGlReady(FxPlugin& p, bool ready) { p.glReady_ = ready; }

    static constexpr int kW = 4;
    static constexpr int kH = 3;

    void SetUp() override {
        test::GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        previousClock = setFrameClock(&testClock);
        testNow = 100.0;
        std::vector<uint8_t> pixels(4 * kW * kH);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(17 * i + 5);
        input = pixels;
        ASSERT_TRUE(inputTex.create(kW, kH, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, pixels.data(), GL_RGBA,
                                    GL_UNSIGNED_BYTE));
        target = std::make_unique<test::RenderTarget>(kW, kH, GL_RGBA8);
        texture = {kW, kH, kW, kH, inputTex.id};
        texturePtr = &texture;
        host = {1, &texturePtr, target->fbo()};
        FFGLViewportStruct vp{0, 0, kW, kH};
        ASSERT_EQ(effect.initGL(&vp), FF_SUCCESS);
        ASSERT_TRUE(effect.glReady());
    }
    void TearDown() override {
        effect.deInitGL();
        target.reset();
        inputTex.release();
        setFrameClock(previousClock);
    }
    // One frame at clock t with the host's framebuffer bound and its viewport set.
    FFResult frameAt(double t) {
        testNow = t;
        target->clear(1.0f, 0.0f, 1.0f, 1.0f);
        return effect.processOpenGL(&host);
    }
    // The default state the frame must leave: program 0, unit 0, nothing bound, blending off with
    // ADD and ONE/ZERO, no scissor, the host's framebuffer and viewport.
    // The default state every FFGL call must leave (host/gl_state_check.h), with the target's
    // framebuffer and viewport as the host's.
    void expectDefaultState() {
        const int32_t viewport[4] = {0, 0, kW, kH};
        EXPECT_EQ(host::checkDefaultGlState(target->fbo(), viewport), std::vector<std::string>{});
    }
    std::vector<uint8_t> output() { return target->readBytes(); }

    ProbeEffect effect;
    FrameClock previousClock = nullptr;
    GlTexture inputTex;
    std::vector<uint8_t> input;
    std::unique_ptr<test::RenderTarget> target;
    FFGLTextureStruct texture{};
    FFGLTextureStruct* texturePtr = nullptr;
    ProcessOpenGLStruct host{};
};

namespace {

TEST_F(FxPluginFrameTest, TimeStepClampsAndResets) {
    struct Step { double at; float dt; bool reset; double time; };
    // Steps of 0.05, 0.3 (capped at 0.1), 0.7 (a pause), a clock going back 1 s, then 0.02.
    const Step steps[] = {{100.0, 0.0f, true, 0.0},    {100.05, 0.05f, false, 0.05}, {100.35, 0.1f, false, 0.15},
                          {101.05, 0.1f, true, 0.25},  {100.05, 0.0f, false, 0.25}, {100.07, 0.02f, false, 0.27}};
    for (const Step& s : steps) ASSERT_EQ(frameAt(s.at), FF_SUCCESS);
    ASSERT_EQ(effect.frames.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(effect.frames[i].dt, steps[i].dt, 1e-6f);
        EXPECT_EQ(effect.frames[i].timeReset, steps[i].reset);
        EXPECT_NEAR(effect.frames[i].time, steps[i].time, 1e-9);
        EXPECT_EQ(effect.frames[i].frameIndex, i);
    }
    // A new GL initialisation starts a new first frame, but time and frame count go on.
    effect.deInitGL();
    FFGLViewportStruct vp{0, 0, kW, kH};
    effect.initGL(&vp);
    ASSERT_EQ(frameAt(500.0), FF_SUCCESS);
    EXPECT_TRUE(effect.frames.back().timeReset);
    EXPECT_EQ(effect.frames.back().dt, 0.0f);
    EXPECT_NEAR(effect.frames.back().time, 0.27, 1e-9);
    EXPECT_EQ(effect.frames.back().frameIndex, std::size(steps));
    EXPECT_EQ(effect.builds, 2);
}

TEST_F(FxPluginFrameTest, TempoRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float host; float used; } cases[] = {{0.0f, 120.0f},  {-5.0f, 120.0f}, {nan, 120.0f},
                                                        {inf, 120.0f},   {1.0f, 120.0f},  {1000.0f, 120.0f},
                                                        {999.0f, 999.0f}, {1.5f, 1.5f},   {128.0f, 128.0f}};
    double t = 100.0;
    for (const auto& c : cases) {
        effect.setBeatInfo(c.host, 0.0f);
        ASSERT_EQ(frameAt(t += 0.01), FF_SUCCESS);
        EXPECT_EQ(effect.frames.back().bpm, c.used) << c.host;
    }
}

TEST_F(FxPluginFrameTest, BeatRunsFreeUntilTheHostMovesItsBarPhase) {
    // No phase from the host: 2 beats per second at 120 bpm, 0.05 s steps give 0.1 beat each.
    effect.setBeatInfo(120.0f, 0.0f);
    ASSERT_EQ(frameAt(100.0), FF_SUCCESS);
    EXPECT_EQ(effect.frames.back().beat, 0.0);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(frameAt(100.0 + 0.05 * i), FF_SUCCESS);
        EXPECT_NEAR(effect.frames.back().beat, 0.1 * i, 1e-6);
    }
    // Phases 0.9 then 0.1: one bar wrapped, beat = (0.1 + 1) * 4.
    effect.setBeatInfo(120.0f, 0.9f);
    ASSERT_EQ(frameAt(100.25), FF_SUCCESS);
    EXPECT_NEAR(effect.frames.back().beat, 0.9 * 4, 1e-6);
    effect.setBeatInfo(120.0f, 0.1f);
    ASSERT_EQ(frameAt(100.30), FF_SUCCESS);
    EXPECT_EQ(effect.clockState().bars, 1.0);
    EXPECT_NEAR(effect.frames.back().beat, 1.1 * 4, 1e-6);
    // An unchanged phase keeps the beat where it is, however much time passes.
    ASSERT_EQ(frameAt(100.35), FF_SUCCESS);
    EXPECT_NEAR(effect.frames.back().beat, 1.1 * 4, 1e-6);
    // 0.6 then 0.2 is a drop of less than half a bar: no new bar, the beat goes back.
    effect.setBeatInfo(120.0f, 0.6f);
    ASSERT_EQ(frameAt(100.40), FF_SUCCESS);
    EXPECT_NEAR(effect.frames.back().beat, 1.6 * 4, 1e-6);
    effect.setBeatInfo(120.0f, 0.2f);
    ASSERT_EQ(frameAt(100.45), FF_SUCCESS);
    EXPECT_EQ(effect.clockState().bars, 1.0);
    EXPECT_NEAR(effect.frames.back().beat, 1.2 * 4, 1e-6);
    // A NaN phase is ignored and does not restart the free run.
    effect.setBeatInfo(120.0f, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(frameAt(100.50), FF_SUCCESS);
    EXPECT_NEAR(effect.frames.back().beat, 1.2 * 4, 1e-6);
}

TEST_F(FxPluginFrameTest, FrameRecordDescribesInputAndHost) {
    texture = {3, 2, 4, 4, inputTex.id};  // image smaller than its texture
    ASSERT_EQ(frameAt(100.0), FF_SUCCESS);
    const FxFrame& f = effect.frames.back();
    EXPECT_EQ(f.inputTex, inputTex.id);
    EXPECT_EQ(f.texSize[0], 3u);
    EXPECT_EQ(f.texSize[1], 2u);
    EXPECT_EQ(f.maxUV[0], 0.75f);
    EXPECT_EQ(f.maxUV[1], 0.5f);
    EXPECT_EQ(f.hostFbo, target->fbo());
    EXPECT_EQ(f.viewport[2], kW);
    EXPECT_EQ(f.viewport[3], kH);
    texture = {3, 2, 0, 0, inputTex.id};  // no hardware size: the whole texture
    ASSERT_EQ(frameAt(100.01), FF_SUCCESS);
    EXPECT_EQ(effect.frames.back().maxUV[0], 1.0f);
    EXPECT_EQ(effect.frames.back().maxUV[1], 1.0f);
}

TEST_F(FxPluginFrameTest, RenderedFramesLeaveTheDefaultState) {
    ASSERT_EQ(frameAt(100.0), FF_SUCCESS);
    expectDefaultState();
    ASSERT_EQ(frameAt(100.02), FF_SUCCESS);
    expectDefaultState();
    const auto out = output();
    for (int i = 0; i < kW * kH; ++i) {
        EXPECT_EQ(out[4 * i + 1], 255);  // the effect's green
    }
}

TEST_F(FxPluginFrameTest, MissingInputOrGlFailsWithoutAnyGlCall) {
    FFGLTextureStruct noHandle{kW, kH, kW, kH, 0};
    FFGLTextureStruct* noHandlePtr = &noHandle;
    FFGLTextureStruct* nullEntry = nullptr;
    const ProcessOpenGLStruct cases[] = {
        {0, &texturePtr, target->fbo()},  // no input textures
        {1, nullptr, target->fbo()},      // no list
        {1, &nullEntry, target->fbo()},   // an absent first entry
        {1, &noHandlePtr, target->fbo()}, // Handle 0
    };
    GlCallTally counter;
    EXPECT_EQ(effect.processOpenGL(nullptr), FF_FAIL);
    for (const ProcessOpenGLStruct& c : cases) EXPECT_EQ(effect.processOpenGL(&c), FF_FAIL);
    setGlReady(effect, false);
    EXPECT_EQ(effect.processOpenGL(&host), FF_FAIL);
    EXPECT_EQ(counter.total(), 0);
    EXPECT_TRUE(effect.frames.empty());
    EXPECT_EQ(effect.clockState().frameCount, 0u);
    setGlReady(effect, true);
}

TEST_F(FxPluginFrameTest, EmptyViewportFailsAfterTheReset) {
    target->bind();
    gl.viewport(0, 0, 0, 0);
    gl.enable(GL_BLEND);
    gl.useProgram(0);
    gl.activeTexture(GL_TEXTURE3);
    gl.bindTexture(GL_TEXTURE_2D, inputTex.id);
    EXPECT_EQ(effect.processOpenGL(&host), FF_FAIL);
    EXPECT_EQ(gl.isEnabled(GL_BLEND), GL_FALSE);
    GLint v = -1;
    gl.getIntegerv(GL_ACTIVE_TEXTURE, &v);
    EXPECT_EQ(v, GL_TEXTURE0);
    gl.activeTexture(GL_TEXTURE3);
    gl.getIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(v, 0);
    gl.activeTexture(GL_TEXTURE0);
    EXPECT_TRUE(effect.frames.empty());
    EXPECT_EQ(effect.builds, 0);
}

// Build failures of every kind leave the input passed through unchanged on every later frame, and
// the build is not tried again until the next GL initialisation.
TEST_F(FxPluginFrameTest, FailedBuildPassesTheInputThrough) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "build throws" : "build declines");
        effect.deInitGL();
        FFGLViewportStruct vp{0, 0, kW, kH};
        effect.initGL(&vp);
        effect.buildResult = false;
        effect.buildThrows = throws;
        const int buildsBefore = effect.builds;
        const int releasesBefore = effect.releases;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(frameAt(200.0 + i * 0.02), FF_SUCCESS);
            EXPECT_EQ(output(), input);
            expectDefaultState();
        }
        EXPECT_EQ(effect.builds, buildsBefore + 1);
        EXPECT_EQ(effect.releases, releasesBefore + 1);
        EXPECT_TRUE(effect.frames.empty());
    }
}

TEST_F(FxPluginFrameTest, ThrowingRenderIsFollowedByThePassThrough) {
    effect.renderThrows = true;
    ASSERT_EQ(frameAt(100.0), FF_SUCCESS);
    EXPECT_EQ(output(), input);
    expectDefaultState();
    EXPECT_EQ(effect.frames.size(), 1u);
}

TEST_F(FxPluginFrameTest, DeInitReleasesEverythingOnce) {
    ASSERT_EQ(frameAt(100.0), FF_SUCCESS);
    const uint32_t program = effect.copyProgram().id;
    const uint32_t vao = effect.fullscreenVao();
    ASSERT_NE(program, 0u);
    ASSERT_NE(vao, 0u);
    const int releases = effect.releases;
    EXPECT_EQ(effect.deInitGL(), FF_SUCCESS);
    EXPECT_EQ(effect.releases, releases + 1);
    EXPECT_EQ(effect.copyProgram().id, 0u);
    EXPECT_EQ(effect.fullscreenVao(), 0u);
    EXPECT_EQ(gl.isProgram(program), GL_FALSE);
    EXPECT_EQ(gl.isVertexArray(vao), GL_FALSE);
    EXPECT_FALSE(effect.built());
    EXPECT_FALSE(effect.effectReady());
}

TEST(FrameClock, SteadyByDefaultAndReplaceable) {
    const double a = frameClockSeconds();
    const double b = frameClockSeconds();
    EXPECT_GT(a, 0.0);  // 0 would read as "no previous frame"
    EXPECT_GE(b, a);
    const FrameClock previous = setFrameClock(&testClock);
    testNow = 42.0;
    EXPECT_EQ(frameClockSeconds(), 42.0);
    EXPECT_EQ(setFrameClock(nullptr), &testClock);
    EXPECT_NE(frameClockSeconds(), 42.0);
    setFrameClock(previous);
}

}  // namespace
}  // namespace fx
