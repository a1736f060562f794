// The effect's three phases from frame to frame, in time and on the beat (no GL needed).
#include <gtest/gtest.h>

#include "effect/beadrun.h"
#include "effect/beadrun_params.h"

namespace fx {
namespace {

// Option indices of "Animation" and "BPM Sync".
constexpr float kMarch = 0, kBlink = 1, kStatic = 7;
constexpr float kSyncOff = 0, kFourBeats = 1, kOneBeat = 3, kQuarterBeat = 5;

struct PhaseCase {
    const char* what;
    float animation, sync, speed, animSpeed, colourSpeed;
    float dt;
    double beats;
    int frames;
    float march, anim, colour;  // after the frames, from all-zero phases
};

const PhaseCase kCases[] = {
    // Free running: 10 frames of 0.05 s at speed 2 -> 1 period; animation 1.5/s -> 0.75.
    {"march in time", kMarch, kSyncOff, 2.0f, 1.5f, 0.2f, 0.05f, 0.0, 10, 1.0f, 0.75f, 0.1f},
    {"speed 0 stands still", kMarch, kSyncOff, 0.0f, 1.0f, 0.0f, 0.05f, 0.0, 10, 0.0f, 0.5f, 0.0f},
    // "1 Beat": one period per beat in the direction of the speed's sign, animation at half rate.
    {"one beat, forwards", kMarch, kOneBeat, 0.3f, 1.0f, 0.0f, 0.05f, 6.25, 1, 6.25f, 3.125f, 0.0f},
    {"one beat, backwards", kMarch, kOneBeat, -2.0f, 1.0f, 0.0f, 0.05f, 6.25, 1, -6.25f, 3.125f, 0.0f},
    {"four beats", kMarch, kFourBeats, 1.0f, 1.0f, 0.0f, 0.05f, 6.0, 1, 1.5f, 0.75f, 0.0f},
    // Blink on "1/4 Beat": animation phase = 2 x beats; the march is left where it is.
    {"blink, quarter beat", kBlink, kQuarterBeat, 1.0f, 1.0f, 0.0f, 0.05f, 1.25, 1, 0.0f, 2.5f, 0.0f},
    {"static", kStatic, kSyncOff, 5.0f, 2.0f, 0.5f, 0.1f, 0.0, 4, 0.0f, 0.8f, 0.2f},
    // The colour phase wraps into [0, 64) also when it runs backwards.
    {"colour backwards", kMarch, kSyncOff, 0.0f, 0.0f, -4.0f, 0.1f, 0.0, 1, 0.0f, 0.0f, 63.6f},
    // Beats far beyond the wrap: the march stays within 4096 periods.
    {"wrap", kMarch, kOneBeat, 1.0f, 1.0f, 0.0f, 0.05f, 4096.0 * 3 + 2.5, 1, 2.5f, 2048.0f + 1.25f, 0.0f},
};

TEST(BeadrunPhases, InTimeAndOnTheBeat) {
    for (const PhaseCase& c : kCases) {
        Beadrun b;
        b.setValue(kRowAnimation, c.animation);
        b.setValue(kRowBpmSync, c.sync);
        b.setValue(kRowSpeed, c.speed);
        b.setValue(kRowAnimationSpeed, c.animSpeed);
        b.setValue(kRowColorSpeed, c.colourSpeed);
        for (int i = 0; i < c.frames; ++i) b.advancePhases(b.readValues(), c.dt, c.beats);
        EXPECT_NEAR(b.phases().march, c.march, 1e-4f) << c.what;
        EXPECT_NEAR(b.phases().anim, c.anim, 1e-4f) << c.what;
        EXPECT_NEAR(b.phases().colour, c.colour, 1e-4f) << c.what;
    }
}

TEST(BeadrunPhases, ChangingAwayFromMarchFreezesThePattern) {
    Beadrun b;
    b.setValue(kRowSpeed, 1.0f);
    b.advancePhases(b.readValues(), 0.1f, 0.0);
    b.setValue(kRowAnimation, kBlink);
    b.advancePhases(b.readValues(), 0.1f, 0.0);
    b.advancePhases(b.readValues(), 0.1f, 0.0);
    EXPECT_NEAR(b.phases().march, 0.1f, 1e-6f);
}

}  // namespace
}  // namespace fx
