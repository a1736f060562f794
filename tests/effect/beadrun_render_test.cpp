// Beadrun's frame on a real context, driven through the effect base like a host drives it: styles
// on the full frame, checked at known pixels against the pattern worked out by hand, the source
// and opacity controls, and the march in time and on the beat.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effect/beadrun.h"
#include "effect/beadrun_params.h"
#include "ffgl/gl_table.h"
#include "gl/gl_program.h"
#include "gl/gl_program_shelf.h"
#include "host/gl_state_check.h"
#include "plugin/fx_clock.h"
#include "slices/preset_store.h"
#include "tests/effect/effect_target_test.h"
#include "tests/support/gl_target.h"
#include "tests/support/held_builds.h"
#include "tests/support/slice_scenes.h"
#include "tests/support/test_env.h"
#include "tests/support/beadrun_probe.h"

namespace fx {
namespace {

double testNow = 100.0;
double testClock() { return testNow; }

// Full frame of 240 x 140 px. With "Size" 8, "Inset" 2 and "Line Gap" 6 the first row's centre
// lies 8 / 2 + 2 = 6 px inside the outline. The bottom side is 240 px; "Dash" at "Spacing" 30
// fits 8 periods on it ("Per Side"). On the line 6 px inside, the side is cut by the mitres of its
// square corners (1 px per px of depth at each end), so it runs from x = 6 to 234: periods of
// 228 / 8 = 28.5 px, dashes 0.6 * 28.5 = 17.1 px long centred on x = 6 + 28.5 n.
constexpr int kW = 240;
constexpr int kH = 140;

class BeadrunRender : public test::EffectTargetTest {
protected:
    BeadrunRender() : EffectTargetTest(kW, kH, &testClock) {}
    void SetUp() override {
        EffectTargetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testNow = 100.0;
        makeEffect();
        if (HasFatalFailure()) return;
        // A plain, still, glowless white dash on the full frame, over transparent black.
        set(kRowSlices, 2);
        set(kRowBorder, 0);
        set(kRowColour, 5);
        set(kRowSize, 8);
        set(kRowSpacing, 30);
        set(kRowLineGap, 6);
        set(kRowInset, 2);
        set(kRowSpeed, 0);
        set(kRowGlow, 0);
        set(kRowFrameOnly, 1);
    }
    void set(int row, float value) { effect->setValue(row, value); }
    // One frame at clock t; answers the target's pixels.
    std::vector<float> frameAt(double t) {
        testNow = t;
        const float grey[4] = {0.3f, 0.3f, 0.3f, 0.3f};
        return frameOver(grey);
    }
    const float* at(const std::vector<float>& px, int x, int y) const { return target->at(px, x, y); }
    // A specialised program's frame against the general program's: something drawn, and the same
    // arithmetic in the same order gives the same values, up to a rounding step of a fused
    // operation the compiler may place differently.
    static void expectSamePicture(const std::vector<float>& special, const std::vector<float>& general) {
        ASSERT_EQ(special.size(), general.size());
        float worst = 0.0f, most = 0.0f;
        for (size_t i = 0; i < special.size(); ++i) {
            worst = std::fmax(worst, std::fabs(special[i] - general[i]));
            most = std::fmax(most, general[i]);
        }
        EXPECT_GT(most, 0.5f) << "nothing drawn";
        EXPECT_LE(worst, 1e-5f);
    }
    // The default state every FFGL call must leave (host/gl_state_check.h), with the target's
    // framebuffer and viewport as the host's.
    void expectDefaultState() {
        const int32_t viewport[4] = {0, 0, kW, kH};
        EXPECT_EQ(host::checkDefaultGlState(target->fbo(), viewport), std::vector<std::string>{});
    }

};

TEST_F(BeadrunRender, DashCoversSixtyPercentOfEachPeriodCentredOnWholePatternNumbers) {
    const std::vector<float> px = frameAt(100.0);
    ASSERT_TRUE(effect->effectReady());
    const int y = 5;  // pixel centres 5.5 px inside the bottom edge, inside the row (6 +- 4)
    for (int n = 1; n <= 6; ++n) {
        // Sum and centroid of coverage over one period starting in the middle of a gap.
        const float from = 6.0f + 28.5f * (n - 0.5f);
        double sum = 0.0, moment = 0.0;
        for (int x = int(std::ceil(from - 0.5f)); x + 0.5f < from + 28.5f; ++x) {
            const float a = at(px, x, y)[3];
            sum += a;
            moment += a * (x + 0.5);
        }
        EXPECT_NEAR(sum, 0.6 * 28.5, 0.1) << "period " << n;
        EXPECT_NEAR(moment / sum, 6.0 + 28.5 * n, 0.1) << "period " << n;
        // White, premultiplied: every channel equals the coverage.
        const float* c = at(px, int(6.0f + 28.5f * n), y);
        EXPECT_NEAR(c[0], 1.0f, 1e-5f);
        EXPECT_NEAR(c[3], 1.0f, 1e-5f);
    }
    // Frame Only: transparent black away from the border.
    const float* mid = at(px, kW / 2, kH / 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mid[i], 0.0f);
}

TEST_F(BeadrunRender, DoubleDashRowsLieAtDepthsSixAndTwenty) {
    set(kRowBorder, 47);
    const std::vector<float> px = frameAt(100.0);
    // Column x = 120: the middle of the bottom side, where both rows have a dash (row 1 centred
    // on 6 + 28.5 * 4, row 2 on the line 20 px inside: 20 + 25 * 4).
    auto centroid = [&](int y0, int y1) {
        double sum = 0.0, moment = 0.0;
        for (int y = y0; y < y1; ++y) {
            const float a = at(px, 120, y)[3];
            sum += a;
            moment += a * (y + 0.5);
        }
        return sum > 0.0 ? moment / sum : -1.0;
    };
    EXPECT_NEAR(centroid(0, 13), 6.0, 0.05);
    EXPECT_NEAR(centroid(13, 30), 20.0, 0.05);
    EXPECT_EQ(at(px, 120, 12)[3], 0.0f) << "between the rows";
}

TEST_F(BeadrunRender, DoubleDashSecondRowShowsThePalettesOtherHalf) {
    // "Double Dash": row 1 in colour mode 0, row 2 in colour mode 1. Dash n of both rows is the
    // same cell of the ring: row 1 centred on (6 + 28.5 n, 6), row 2 on (20 + 25 n, 20). Colour
    // mode 1 is the gradient half a loop on, which for these two-colour gradients (tri becomes
    // 1 - tri) and for Custom A/B (the reversed blend) alike makes row 1 + row 2 = both ends.
    // Custom A/B is red to blue.
    set(kRowBorder, 47);
    set(kRowColorSpread, 1.0f);
    set(kRowColorSpeed, 0.0f);
    effect->setColour(kRowColorA, {0.0f, 1.0f, 1.0f, 1.0f});
    effect->setColour(kRowColorB, {2.0f / 3.0f, 1.0f, 1.0f, 1.0f});
    const struct {
        const char* name;
        float palette;
        float ends[3];  // sum of the gradient's two end colours
    } cases[] = {
        {"Custom A/B", 11, {1.0f, 0.0f, 1.0f}},
        {"Fire", 2, {2.0f, 0.98f, 0.1f}},
        {"Ice", 3, {0.85f, 1.32f, 2.0f}},
        {"Toxic", 10, {0.9f, 2.0f, 0.1f}},
    };
    double t = 100.0;
    for (const auto& c : cases) {
        set(kRowColour, c.palette);
        const std::vector<float> px = frameAt(t += 0.02);
        float widest = 0.0f;
        for (int n = 1; n <= 7; ++n) {
            const float* a = at(px, int(6.0f + 28.5f * n), 5);
            const float* b = at(px, int(20.0f + 25.0f * n), 19);
            ASSERT_NEAR(a[3], 1.0f, 1e-4f) << c.name << " row 1 dash " << n;
            ASSERT_NEAR(b[3], 1.0f, 1e-4f) << c.name << " row 2 dash " << n;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(a[k] + b[k], c.ends[k], 2e-3f) << c.name << " dash " << n << " channel " << k;
                widest = std::fmax(widest, std::fabs(a[k] - b[k]));
            }
        }
        EXPECT_GT(widest, 0.3f) << c.name << ": the two rows show the same colours";
    }
}

TEST_F(BeadrunRender, CornersGapMovesEveryShapeByHalfAPeriod) {
    set(kRowCorners, 1);
    const std::vector<float> px = frameAt(100.0);
    // The dashes now sit where the gaps were: centred on 6 + 28.5 * (n + 0.5).
    for (int n = 1; n <= 5; ++n) {
        EXPECT_NEAR(at(px, int(6.0f + 28.5f * (n + 0.5f)), 5)[3], 1.0f, 1e-5f) << n;
        EXPECT_EQ(at(px, int(6.0f + 28.5f * n), 5)[3], 0.0f) << n;
    }
}

TEST_F(BeadrunRender, SourceMixAndOpacity) {
    // Source Mix 0.5 under the border: all four channels of the input halved.
    set(kRowFrameOnly, 0);
    set(kRowSourceMix, 0.5f);
    std::vector<float> px = frameAt(100.0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(px, kW / 2, kH / 2)[i], 0.5f * kInput[i], 1e-6f);
    // FX Opacity 0: the input unchanged, border pixels included.
    set(kRowSourceMix, 1.0f);
    set(kRowFxOpacity, 0.0f);
    px = frameAt(100.05);
    for (int x : {kW / 2, int(6.0f + 28.5f * 3)}) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(px, x, 5)[i], kInput[i], 1e-6f) << x;
    }
}

TEST_F(BeadrunRender, MarchStandsStillAtSpeedZeroAndMovesOnePeriodPerBeatCycle) {
    const std::vector<float> first = frameAt(100.0);
    const std::vector<float> later = frameAt(100.08);
    EXPECT_EQ(first, later) << "Speed 0 with March must stand still";
    EXPECT_EQ(effect->phases().march, 0.0f);

    // "1 Beat": one period per beat, whatever the speed's size; the host's bar phase drives it.
    set(kRowSpeed, 5.0f);
    set(kRowBpmSync, 3);
    effect->setBeatInfo(120.0f, 0.05f);  // beat 0.2
    const std::vector<float> a = frameAt(100.1);
    EXPECT_NEAR(effect->phases().march, 0.2f, 1e-5f);
    effect->setBeatInfo(120.0f, 0.15f);  // beat 0.6
    const std::vector<float> b = frameAt(100.15);
    effect->setBeatInfo(120.0f, 0.30f);  // beat 1.2: one period on from 0.2
    const std::vector<float> c = frameAt(100.2);
    EXPECT_NEAR(effect->phases().march, 1.2f, 1e-5f);
    double moved = 0.0, back = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        moved = std::fmax(moved, std::fabs(a[i] - b[i]));
        back = std::fmax(back, std::fabs(a[i] - c[i]));
    }
    EXPECT_GT(moved, 0.5) << "the pattern moves within a beat";
    EXPECT_LT(back, 1e-3) << "and is back in place after exactly one period";
    // A negative speed runs the same cycle backwards.
    set(kRowSpeed, -2.0f);
    effect->setBeatInfo(120.0f, 0.35f);  // beat 1.4
    frameAt(100.25);
    EXPECT_NEAR(effect->phases().march, -1.4f, 1e-5f);
}

TEST_F(BeadrunRender, EveryStyleDrawsOnTheFullFrameAndOnARealPresetLeavingTheDefaultState) {
    FX_REQUIRE_FIXTURES();
    set(kRowGlow, 0.5f);
    double t = 100.0;
    auto everyStyle = [&](const char* where) {
        for (int style = 0; style < 64; ++style) {
            set(kRowBorder, float(style));
            const std::vector<float> px = frameAt(t += 0.02);
            float most = 0.0f;
            for (size_t i = 3; i < px.size(); i += 4) most = std::fmax(most, px[i]);
            EXPECT_GT(most, 0.5f) << where << ": style " << style << " drew nothing";
            expectDefaultState();
        }
    };
    everyStyle("full frame");

    // The host's own file with four screens of polygon slices, named through "Preset File"; its
    // first screen only, so that the small target is not band on band.
    const int32_t before = PresetStore::instance().snapshot(effect->presetView())->generation;
    set(kRowSlices, 0);
    set(kRowScreen, 1);
    const std::string presetFile = (test::fixturesDir() / "arena7_13_4screens_polygons_disabled.xml").string();
    ASSERT_EQ(effect->setTextParameter(uint32_t(effect->firstHostIndex()[kRowPresetFile]), presetFile.c_str()), FF_SUCCESS);
    frameAt(t += 0.02);
    const SliceSetHandle loaded = PresetStore::instance().waitForGenerationChange(
        effect->presetView(), before, PresetStore::Clock::now() + std::chrono::seconds(10));
    ASSERT_NE(loaded->generation, before) << "the preset store did not publish the file";
    ASSERT_FALSE(loaded->slices.empty());
    frameAt(t += 0.02);
    ASSERT_GT(BeadrunProbe::geometry(*effect).built().units().size(), 1u) << "the preset's slices, not the full frame";
    // Small slices in a small target: without glow the bands stay narrow and the software
    // rasteriser quick.
    set(kRowGlow, 0.0f);
    everyStyle("real preset");
}

// The programs specialised for a style, palette, animation and glow on/off draw what the general
// program draws with the same values: every case is one frame with each, at the same clock (the
// second frame's dt is 0, so no phase moves), on a float target so that no rounding hides a change.
TEST_F(BeadrunRender, SpecialisedProgramsDrawWhatTheGeneralProgramDraws) {
    const struct {
        int style;
        int palette;
        int animation;
        float glow;
        float radius;
    } cases[] = {
        {8, 0, 0, 0.5f, 0.0f},    // the defaults: "Dash Dot", rainbow, march, glow
        {8, 0, 0, 0.0f, 0.0f},    // the same without glow: the program without any glow work
        {58, 3, 3, 1.5f, 12.0f},  // "Film Strip", three rows, twinkle, rounded corners
        {62, 11, 6, 1.0f, 0.0f},  // "Triple Dots": rigid shapes on both sides of a joint, custom A/B
        {20, 6, 4, 0.8f, 20.0f},  // a rigid style with a per-shape palette and chase fade
        {40, 7, 7, 0.0f, 0.0f},   // "Static" is sent as mode 0; per-side palette
        {12, 9, 2, 2.0f, 6.0f},   // alternate blink
    };
    set(kRowSpeed, 1.5f);
    set(kRowBpmSync, 3);
    BeadrunProbe::programs(*effect).setSettleFrames(1);  // each look's program at its first frame
    double t = 100.0;
    for (const auto& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + ", palette " + std::to_string(c.palette) +
                     ", animation " + std::to_string(c.animation) + ", glow " + std::to_string(c.glow));
        set(kRowBorder, float(c.style));
        set(kRowColour, float(c.palette));
        set(kRowAnimation, float(c.animation));
        set(kRowGlow, c.glow);
        set(kRowCornerRadius, c.radius);
        t += 0.37;
        BeadrunProbe::programs(*effect).setSpecialise(true);
        const std::vector<float> special = frameAt(t);
        BeadrunProbe::programs(*effect).setSpecialise(false);
        const std::vector<float> general = frameAt(t);
        BeadrunProbe::programs(*effect).setSpecialise(true);
        expectSamePicture(special, general);
    }
    // More looks than the effect keeps programs for, and back: the evicted ones are built again.
    for (int round = 0; round < 2; ++round) {
        for (int style = 0; style < int(ProgramCache::kSlots) + 3; ++style) {
            set(kRowBorder, float(style));
            frameAt(t += 0.02);
        }
    }
    int kept = 0;
    for (const auto& sp : BeadrunProbe::programs(*effect).slots()) kept += sp.key.style >= 0 && sp.programId() != 0 ? 1 : 0;
    EXPECT_EQ(kept, int(ProgramCache::kSlots));
}

// A program also leaves out the corner arcs and the cell grids when the geometry it draws has
// none. The geometry decides, frame by frame: the same look over a full frame, the full frame with
// rounded corners, and a joined lattice (a complex unit with a cell grid) with and without corner
// arcs each get the program of their own facts and draw what the general program draws.
TEST_F(BeadrunRender, ProgramsWithoutArcsOrGridsFollowTheGeometryAndDrawTheSame) {
    // The lattice: 6 x 3 windows of 30 px between bars of 4 px; joined, one unit with 18 holes.
    const std::string xml = test::latticePresetXml(6, 3, 30, 4, 20, 20, kW, kH);
    const std::string lattice = home->write("lattice.xml", xml).string();

    set(kRowBorder, 62);  // "Triple Dots": rigid shapes on both sides of every sharp joint
    set(kRowColour, 0);
    set(kRowAnimation, 0);
    set(kRowGlow, 1.0f);
    set(kRowGlowSize, 12.0f);
    set(kRowSpeed, 1.5f);
    BeadrunProbe::programs(*effect).setSettleFrames(1);
    double t = 100.0;
    const struct {
        const char* what;
        bool lattice;
        float radius;
        bool noArcs, noGrids;
    } cases[] = {
        {"full frame", false, 0.0f, true, true},
        {"full frame, rounded", false, 12.0f, false, true},
        {"joined lattice", true, 0.0f, true, false},
        {"joined lattice, rounded", true, 5.0f, false, false},
        {"full frame again", false, 0.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(kRowCornerRadius, c.radius);
        if (c.lattice) {
            const int32_t before = PresetStore::instance().snapshot(effect->presetView())->generation;
            set(kRowSlices, 0);
            set(kRowJoinBorders, 1);
            ASSERT_EQ(effect->setTextParameter(uint32_t(effect->firstHostIndex()[kRowPresetFile]), lattice.c_str()),
                      FF_SUCCESS);
            frameAt(t += 0.02);
            // The first lattice case loads the file; the next one finds it published.
            if (PresetStore::instance().snapshot(effect->presetView())->slices.size() != 11) {
                const SliceSetHandle loaded = PresetStore::instance().waitForGenerationChange(
                    effect->presetView(), before, PresetStore::Clock::now() + std::chrono::seconds(10));
                ASSERT_EQ(loaded->slices.size(), 11u) << "the preset store did not publish the file";
            }
        } else {
            set(kRowSlices, 2);
            set(kRowJoinBorders, 0);
        }
        frameAt(t += 0.37);
        EXPECT_EQ(!BeadrunProbe::geometry(*effect).built().hasArcs(), c.noArcs);
        EXPECT_EQ(BeadrunProbe::geometry(*effect).layout().gridUnits() == 0, c.noGrids);
        t += 0.37;
        BeadrunProbe::programs(*effect).setSpecialise(true);
        const std::vector<float> special = frameAt(t);
        const ProgramCache::Slot* drawn = nullptr;
        for (const auto& sp : BeadrunProbe::programs(*effect).slots())
            if (sp.key.style >= 0 && (!drawn || sp.lastUse > drawn->lastUse)) drawn = &sp;
        ASSERT_NE(drawn, nullptr);
        EXPECT_FALSE(drawn->failed());
        EXPECT_EQ(drawn->key.noArcs, c.noArcs);
        EXPECT_EQ(drawn->key.noGrids, c.noGrids);
        BeadrunProbe::programs(*effect).setSpecialise(false);
        const std::vector<float> general = frameAt(t);
        BeadrunProbe::programs(*effect).setSpecialise(true);
        expectSamePicture(special, general);
    }
}

// A look swept every frame (an LFO on "Border") is drawn by the general program and builds
// nothing; a look that holds gets its program once it has settled.
TEST_F(BeadrunRender, OnlyALookThatHoldsGetsAProgramOfItsOwn) {
    auto built = [&] {
        int n = 0;
        for (const auto& sp : BeadrunProbe::programs(*effect).slots()) n += sp.key.style >= 0 ? 1 : 0;
        return n;
    };
    double t = 100.0;
    for (int frame = 0; frame < 3 * ProgramCache::kSettleFrames; ++frame) {
        set(kRowBorder, float(frame % 5));
        frameAt(t += 0.02);
    }
    EXPECT_EQ(built(), 0) << "a sweep builds no program";
    set(kRowBorder, 7);
    for (int frame = 1; frame < ProgramCache::kSettleFrames; ++frame) frameAt(t += 0.02);
    EXPECT_EQ(built(), 0) << "not settled yet";
    frameAt(t += 0.02);
    EXPECT_EQ(built(), 1);
    // Back to a look with a program: used at once, nothing more is built.
    set(kRowBorder, 3);
    frameAt(t += 0.02);
    set(kRowBorder, 7);
    frameAt(t += 0.02);
    EXPECT_EQ(built(), 1);
}

// Where the driver builds programs on its own threads, a look that settles starts its build and
// the general program goes on drawing it, the same picture, for as long as the driver reports the
// build incomplete, and nothing asks for a status that would wait; the first frame after the
// driver reports it complete draws with the look's own program. Without the extension the look's
// program is built on the frame it settles and draws at once, as before.
TEST_F(BeadrunRender, ALookDrawsWithTheGeneralProgramUntilItsBuildIsReportedComplete) {
    ASSERT_TRUE(parallelShaderCompile()) << "Mesa lists GL_KHR_parallel_shader_compile on llvmpipe";
    const PFNGLMAXSHADERCOMPILERTHREADSKHRPROC offered = gl.maxShaderCompilerThreads;
    const struct {
        const char* what;
        bool parallel;
        int heldFrames;  // frames the driver reports the build incomplete
    } cases[] = {
        {"parallel, complete after 5 frames", true, 5},
        {"parallel, complete at once", true, 0},
        {"no extension: built on the frame the look settles", false, 0},
    };
    set(kRowGlow, 1.0f);
    set(kRowSpeed, 1.5f);
    set(kRowCornerRadius, 8.0f);
    double t = 100.0;
    int look = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gl.maxShaderCompilerThreads = c.parallel ? offered : nullptr;
        // A look of its own per case ("Film Strip", "Triple Dots", "Dash Dot"), each new to the effect.
        const int styles[] = {58, 62, 8};
        set(kRowBorder, float(styles[look]));
        set(kRowColour, float(3 + look));
        ++look;
        int heldFrames = c.heldFrames;
        {
            test::HeldBuilds driver;
            // The look holds; on its settling frame the build starts. Held from that frame only:
            // the first frame of a case builds the geometry's own programs the blocking way.
            for (int f = 1; f < ProgramCache::kSettleFrames; ++f) frameAt(t += 0.02);
            if (heldFrames > 0) driver.hold();
            frameAt(t += 0.02);
            const ProgramCache::Slot* slot = nullptr;
            for (const auto& sp : BeadrunProbe::programs(*effect).slots()) {
                if (sp.key.style == styles[look - 1]) slot = &sp;
            }
            ASSERT_NE(slot, nullptr) << "the settled look has a slot";
            EXPECT_FALSE(slot->failed());
            for (int f = 0; f < heldFrames; ++f) {
                EXPECT_TRUE(slot->pending());
                EXPECT_EQ(slot->programId(), 0u);
                EXPECT_EQ(driver.lastProgramUsed(), BeadrunProbe::programs(*effect).general().id) << "held frame " << f;
                // The frame drawn while pending against the general program's at the same clock.
                BeadrunProbe::programs(*effect).setSpecialise(false);
                const std::vector<float> general = frameAt(t);
                BeadrunProbe::programs(*effect).setSpecialise(true);
                const std::vector<float> pending = frameAt(t);
                expectSamePicture(pending, general);
                t += 0.02;
                frameAt(t);
            }
            EXPECT_EQ(driver.waitingQueries(), 0);
            if (heldFrames > 0) {
                EXPECT_GE(driver.completionQueries(), heldFrames);
                driver.release();
                frameAt(t += 0.02);
            }
            EXPECT_FALSE(slot->pending());
            ASSERT_NE(slot->programId(), 0u);
            EXPECT_NE(slot->programId(), BeadrunProbe::programs(*effect).general().id);
            EXPECT_EQ(driver.lastProgramUsed(), slot->programId()) << "the look's own program draws";
            if (!c.parallel) {
                EXPECT_EQ(driver.completionQueries(), 0) << "without the extension nothing polls";
            }
            t += 0.02;
            const std::vector<float> special = frameAt(t);
            BeadrunProbe::programs(*effect).setSpecialise(false);
            const std::vector<float> general = frameAt(t);
            BeadrunProbe::programs(*effect).setSpecialise(true);
            expectSamePicture(special, general);
        }
    }
    gl.maxShaderCompilerThreads = offered;
}

// Two instances drawn with one context (two layers of a host's composition) build each program
// once: the general program and a look both hold settle on one program each. Each instance still
// draws its own picture with it, whatever the other drew last, so every uniform an instance reads
// is its own. The programs outlive the first instance to go and go with the last.
TEST_F(BeadrunRender, InstancesOfOneContextShareProgramsAndEachDrawsItsOwnPicture) {
    ProgramShelf& shelf = ProgramShelf::instance();
    ASSERT_EQ(shelf.entries(), 0u) << "an earlier test left programs behind";
    set(kRowBorder, 58);  // "Film Strip": three rows
    set(kRowColour, 11);  // "Color A"/"Color B"
    set(kRowGlow, 1.0f);
    set(kRowSpeed, 1.5f);
    set(kRowCornerRadius, 8.0f);
    BeadrunProbe::programs(*effect).setSettleFrames(1);
    // The same look (the same program) with every uniform it reads changed but the view's: size,
    // march direction and phase, corners, colours, spread, glow size, brightness and opacity.
    std::unique_ptr<Beadrun> other;
    auto makeOther = [&] {
        other = std::make_unique<Beadrun>();
        const FFGLViewportStruct vp{0, 0, kW, kH};
        ASSERT_EQ(other->initGL(&vp), FF_SUCCESS);
        for (int row = 0; row < effect->desc().paramCount; ++row) other->setValue(row, effect->value(row));
        other->setValue(kRowSize, 14);
        other->setValue(kRowSpeed, -0.5f);
        other->setValue(kRowCorners, 1);
        other->setColour(kRowColorA, {0.6f, 0.8f, 1.0f, 1.0f});
        other->setColour(kRowColorB, {0.1f, 1.0f, 0.7f, 0.9f});
        other->setValue(kRowColorSpread, 3.0f);
        other->setValue(kRowGlowSize, 20.0f);
        other->setValue(kRowBrightness, 0.7f);
        other->setValue(kRowFxOpacity, 0.8f);
        BeadrunProbe::programs(*other).setSettleFrames(1);
    };
    auto otherFrame = [&](double t) {
        std::swap(effect, other);
        std::vector<float> px = frameAt(t);
        std::swap(effect, other);
        return px;
    };
    auto drawnSlot = [](const Beadrun& fx) {
        const ProgramCache::Slot* drawn = nullptr;
        for (const auto& sp : fx.programs().slots())
            if (sp.key.style >= 0 && (!drawn || sp.lastUse > drawn->lastUse)) drawn = &sp;
        return drawn;
    };
    // Each picture is first drawn by its instance alone, on programs of its own: the other
    // instance, then deleted with its programs, then this one. The clock stands still from the
    // second frame on; the first of each builds and settles. The other instance's phases move by
    // its 0.4 s between its first two frames.
    const double t = 100.0;
    makeOther();
    otherFrame(t - 0.4);
    otherFrame(t);
    const std::vector<float> theirs = otherFrame(t);
    other->deInitGL();
    ASSERT_EQ(shelf.entries(), 0u);
    frameAt(t);
    const std::vector<float> mine = frameAt(t);
    // Now together.
    makeOther();
    otherFrame(t - 0.4);
    EXPECT_EQ(otherFrame(t), theirs);
    ASSERT_NE(drawnSlot(*effect), nullptr);
    ASSERT_NE(drawnSlot(*other), nullptr);
    const uint32_t lookProgram = drawnSlot(*effect)->programId();
    ASSERT_NE(lookProgram, 0u);
    EXPECT_EQ(drawnSlot(*other)->programId(), lookProgram);
    EXPECT_EQ(BeadrunProbe::programs(*other).general().id, BeadrunProbe::programs(*effect).general().id);
    EXPECT_EQ(shelf.entries(), 2u) << "the general program and the look's, once each";
    EXPECT_EQ(shelf.users(), 4u);
    // Drawn in turn, in both orders, each instance keeps the picture it drew alone.
    bool differ = false;
    for (size_t i = 0; i < mine.size() && !differ; ++i) differ = std::fabs(mine[i] - theirs[i]) > 0.01f;
    EXPECT_TRUE(differ) << "the two instances' settings draw different pictures";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(frameAt(t), mine) << "round " << round;
        EXPECT_EQ(otherFrame(t), theirs) << "round " << round;
    }
    // The first instance goes: the other keeps drawing with the same programs.
    const uint32_t generalProgram = BeadrunProbe::programs(*effect).general().id;
    effect->deInitGL();
    EXPECT_EQ(shelf.entries(), 2u);
    EXPECT_EQ(shelf.users(), 2u);
    EXPECT_TRUE(gl.isProgram(lookProgram));
    EXPECT_TRUE(gl.isProgram(generalProgram));
    EXPECT_EQ(otherFrame(t), theirs);
    // The last one takes them with it.
    other->deInitGL();
    other.reset();
    EXPECT_EQ(shelf.entries(), 0u);
    EXPECT_FALSE(gl.isProgram(lookProgram));
    EXPECT_FALSE(gl.isProgram(generalProgram));
}

TEST(BeadrunColour, SixSectorHsvToRgb) {
    const struct { float hsba[4]; float rgba[4]; } cases[] = {
        {{0.0f, 1.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.0f, 0.5f}},
        {{1.0f / 3.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {{0.5f, 0.5f, 0.8f, 1.0f}, {0.4f, 0.8f, 0.8f, 1.0f}},
        {{5.0f / 6.0f, 1.0f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f, 0.0f}},
        {{0.75f, 0.0f, 0.3f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}},
        {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        float out[4];
        hsbaToRgba(c.hsba, out);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.rgba[i], 1e-5f) << c.hsba[0] << " channel " << i;
    }
}

}  // namespace
}  // namespace fx
