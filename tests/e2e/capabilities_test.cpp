// Every capability a host can ask of the built Beadrun.so (FF_GET_PLUGIN_CAPS), answered through
// plugMain, and each answer held against what the plugin then does when a host relies on it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/raw_host.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

using test::RawHost;

uint32_t hostIndex(const RawHost& h, const char* name) {
    const int i = h.report.indexOf(name);
    EXPECT_GE(i, 0) << name;
    return uint32_t(i < 0 ? 0 : i);
}

bool sameImage(const host::Image& a, const host::Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// What a host does once it believed an answer, and what it must then see.
using Check = std::function<void(RawHost&)>;

void refusesCpuFrames(RawHost& h) {
    // FF_PROCESS_FRAME (3) and FF_PROCESS_FRAME_COPY (14) of FFGL 1.x.
    EXPECT_EQ(h.lib.callNumber(3, 0, h.instance).UIntValue, FF_FAIL);
    EXPECT_EQ(h.lib.callNumber(14, 0, h.instance).UIntValue, FF_FAIL);
}

void drawsThroughOpenGl(RawHost& h) {
    EXPECT_EQ(h.setFloat(hostIndex(h, "Slices"), 2.0f), FF_SUCCESS);  // full frame: no preset needed
    std::vector<std::string> differences;
    ASSERT_EQ(h.frame(&differences), FF_SUCCESS);
    EXPECT_TRUE(differences.empty()) << differences.front();
    const host::Image out = h.output();
    int bordered = 0;  // pixels of the frame's left edge that the border changed
    for (int y = 0; y < RawHost::kSize; ++y)
        for (int x = 0; x < 12; ++x) bordered += std::memcmp(out.pixel(x, y), h.input.pixel(x, y), 4) != 0;
    EXPECT_GT(bordered, 0) << "no border along the frame";
}

void ignoresHostTime(RawHost& h) {
    // Everything that moves is tied to the host's beat ("BPM Sync") and no colour drifts, so only
    // the host time could tell two frames of the same bar phase apart.
    for (const auto& [name, value] : std::vector<std::pair<const char*, float>>{
             {"Slices", 2.0f}, {"Border", 8.0f}, {"Speed", 12.0f}, {"Animation", 0.0f},
             {"BPM Sync", 3.0f}, {"Color Speed", 0.0f}, {"Glow", 0.0f}})
        EXPECT_EQ(h.setFloat(hostIndex(h, name), value), FF_SUCCESS) << name;
    auto frameAt = [&](double seconds, float barPhase) {
        h.setTime(seconds);
        h.setBeat(120.0f, barPhase);
        EXPECT_EQ(h.frame(nullptr), FF_SUCCESS);
        return h.output();
    };
    const host::Image first = frameAt(0.0, 0.1f);
    const host::Image later = frameAt(1000.0, 0.2f);
    const host::Image back = frameAt(-5.0, 0.1f);
    EXPECT_FALSE(sameImage(first, later)) << "the host's beat must move the pattern";
    EXPECT_TRUE(sameImage(first, back)) << "a host time of 0 s and of -5 s drew different frames";
}

void needsOneInput(RawHost& h) {
    const ProcessOpenGLStruct none{0, nullptr, 0};
    EXPECT_EQ(h.lib.callPointer(FF_PROCESS_OPENGL, &none, h.instance).UIntValue, FF_FAIL);
    EXPECT_EQ(h.lib.callNumber(FF_GET_INPUT_STATUS, 0, h.instance).UIntValue, FF_INPUT_INUSE);
}

void takesNoSecondInput(RawHost& h) {
    EXPECT_EQ(h.lib.callNumber(FF_GET_INPUT_STATUS, 1, h.instance).UIntValue, FF_FAIL);
}

void keepsBottomLeftTextures(RawHost& h) {
    EXPECT_EQ(h.lib.callNumber(FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, h.instance).UIntValue,
              FF_FAIL);
}

TEST(Capabilities, EveryAnswerMatchesWhatThePluginDoes) {
    RawHost h;
    std::string why;
    if (!h.tryOpen(&why)) {
        if (test::ciMode() || why.rfind("no GL context", 0) != 0) FAIL() << why;
        GTEST_SKIP() << why;
    }
    struct Row {
        uint32_t code;
        const char* capability;
        uint32_t answer;
        Check check;  // null: nothing a host could rely on
    };
    const std::vector<Row> table = {
        {0, "16-bit video frames", FF_FALSE, refusesCpuFrames},
        {1, "24-bit video frames", FF_FALSE, refusesCpuFrames},
        {2, "32-bit video frames", FF_FALSE, refusesCpuFrames},
        {3, "frames processed into a copy", FF_FALSE, refusesCpuFrames},
        // Retired in FFGL 2, whose plugins all answer false; frames still arrive through OpenGL.
        {FF_CAP_PROCESS_OPENGL, "OpenGL frames (retired)", FF_FALSE, drawsThroughOpenGl},
        {FF_CAP_SET_TIME, "follows the host time", FF_FALSE, ignoresHostTime},
        {FF_CAP_MINIMUM_INPUT_FRAMES, "minimum inputs", 1, needsOneInput},
        {FF_CAP_MAXIMUM_INPUT_FRAMES, "maximum inputs", 1, takesNoSecondInput},
        {15, "copy or in place (CPU frames): no preference", FF_FALSE, refusesCpuFrames},
        {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, "top-left texture orientation", FF_FALSE, keepsBottomLeftTextures},
    };
    // Every code up to well past the last assigned one, and the far ends: a code not in the table
    // is no capability, and answers false rather than fail.
    std::vector<uint32_t> codes;
    for (uint32_t c = 0; c <= 64; ++c) codes.push_back(c);
    codes.insert(codes.end(), {255u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu});
    for (const uint32_t code : codes) {
        const Row* row = nullptr;
        for (const Row& r : table)
            if (r.code == code) row = &r;
        const FFMixed answer = h.lib.callNumber(FF_GET_PLUGIN_CAPS, code);
        // A number in the low half and nothing in the high half.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(answer.PointerValue), uintptr_t(row ? row->answer : FF_FALSE))
            << "capability " << code << (row ? std::string(": ") + row->capability : std::string());
        if (row && row->check) {
            SCOPED_TRACE(std::string("capability ") + std::to_string(code) + ": " + row->capability);
            row->check(h);
        }
    }
}

}  // namespace
}  // namespace fx
