// Value exchange of the effect base as a host drives it through plugMain: both host range modes,
// rounding and clamping per kind, refused non-finite values, texts, events and display texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_registration.h"
#include "tests/plugin/table_plugin.h"

FX_FFGL_EXPORT fx::FFMixed FX_FFGL_CALL plugMain(uint32_t, fx::FFMixed, fx::FFInstanceID);

namespace fx::test {
namespace {


// A host's side of one instance.
struct Host {
    FFInstanceID id = nullptr;
    Host() {
        FFGLViewportStruct vp{0, 0, 320, 240};
        id = plugMain(FF_INSTANTIATE_GL, mixedPointer(&vp), nullptr).PointerValue;
    }
    ~Host() { plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), id); }
    TablePlugin& plugin() { return *static_cast<TablePlugin*>(static_cast<CFFGLPlugin*>(id)); }
    uint32_t set(uint32_t index, float v) {
        SetParameterStruct s{index, mixedNumber(floatBits(v))};
        return plugMain(FF_SET_PARAMETER, mixedPointer(&s), id).UIntValue;
    }
    uint32_t setText(uint32_t index, const char* text) {
        SetParameterStruct s{index, mixedPointer(text)};
        return plugMain(FF_SET_PARAMETER, mixedPointer(&s), id).UIntValue;
    }
    float get(uint32_t index) { return bitsFloat(plugMain(FF_GET_PARAMETER, mixedNumber(index), id).UIntValue); }
    std::string getText(uint32_t index) {
        return static_cast<const char*>(plugMain(FF_GET_PARAMETER, mixedNumber(index), id).PointerValue);
    }
    std::string display(uint32_t index) {
        return static_cast<const char*>(plugMain(FF_GET_PARAMETER_DISPLAY, mixedNumber(index), id).PointerValue);
    }
};

void askRange() {
    GetRangeStruct q{0, {}};
    plugMain(FF_GET_RANGE, mixedPointer(&q), nullptr);
}

struct Case {
    const char* what;
    uint32_t index;
    float send;
    uint32_t result;
    float get;            // what FF_GET_PARAMETER answers afterwards
    const char* display;  // what FF_GET_PARAMETER_DISPLAY answers afterwards
};

void runCases(Host& host, const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(host.set(c.index, c.send), c.result) << c.what;
        EXPECT_NEAR(host.get(c.index), c.get, 1e-6f) << c.what;
        EXPECT_EQ(host.display(c.index), c.display) << c.what;
    }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(ValueExchange, NormalisedModeBeforeAnyRangeQuery) {
    Host host;
    ASSERT_NE(host.id, nullptr);
    EXPECT_FALSE(hostRangeMode());
    // Defaults arrived as normalised values: 30 and 4 are read as 1 (the maximum), Int 1 as 64.
    EXPECT_EQ(host.plugin().value(kRowBig), 400.0f);
    EXPECT_EQ(host.plugin().value(kRowLen), 400.0f);
    EXPECT_EQ(host.plugin().value(kRowCount), 64.0f);
    EXPECT_EQ(host.plugin().value(kRowFlat), 5.0f);
    EXPECT_EQ(host.display(12), "400.00");
    EXPECT_EQ(host.getText(6), "abc");

    const Case cases[] = {
        {"Float half of [4,400]", 0, 0.5f, FF_SUCCESS, 0.5f, "202.00"},
        {"Float above 1 clamps", 0, 1.5f, FF_SUCCESS, 1.0f, "400.00"},
        {"Float below 0 clamps", 0, -1.0f, FF_SUCCESS, 0.0f, "4.00"},
        {"Float with min = max answers the value", 1, 0.3f, FF_SUCCESS, 5.0f, "5.00"},
        {"Int half of [1,64] rounds 32.5 up", 2, 0.5f, FF_SUCCESS, 32.0f / 63.0f, "33"},
        {"Bool 0.5 is off", 3, 0.5f, FF_SUCCESS, 0.0f, "0"},
        {"Bool 0.51 is on", 3, 0.51f, FF_SUCCESS, 1.0f, "1"},
        {"Option 1.6 rounds", 4, 1.6f, FF_SUCCESS, 2.0f, "2"},
        {"Option negative is 0", 4, -3.0f, FF_SUCCESS, 0.0f, "0"},
        {"Option beyond its elements kept", 4, 7.0f, FF_SUCCESS, 7.0f, "7"},
        {"Colour channel clamps high", 8, 1.5f, FF_SUCCESS, 1.0f, "1.00"},
        {"Colour channel clamps low", 9, -0.2f, FF_SUCCESS, 0.0f, "0.00"},
        {"Colour alpha", 10, 0.25f, FF_SUCCESS, 0.25f, "0.25"},
        {"NaN refused, Float unchanged", 0, kNaN, FF_FAIL, 0.0f, "4.00"},
        {"infinity refused, Option unchanged", 4, kInf, FF_FAIL, 7.0f, "7"},
        {"-infinity refused, colour unchanged", 8, -kInf, FF_FAIL, 1.0f, "1.00"},
        {"NaN refused, Bool unchanged", 3, kNaN, FF_FAIL, 1.0f, "1"},
    };
    runCases(host, cases, std::size(cases));
}

TEST(ValueExchange, DeclaredUnitsAfterARangeQuery) {
    askRange();
    EXPECT_TRUE(hostRangeMode());
    Host host;
    // Defaults applied in declared units, Int and Option rounded.
    EXPECT_EQ(host.plugin().value(kRowBig), 30.0f);
    EXPECT_EQ(host.plugin().value(kRowLen), 4.0f);
    EXPECT_EQ(host.plugin().value(kRowCount), 1.0f);
    EXPECT_EQ(host.get(12), 30.0f);

    const Case cases[] = {
        {"Float above max", 0, 500.0f, FF_SUCCESS, 400.0f, "400.00"},
        {"Float inside", 0, 30.0f, FF_SUCCESS, 30.0f, "30.00"},
        {"Float below min (a normalised value is not rescaled)", 0, 0.5f, FF_SUCCESS, 4.0f, "4.00"},
        {"Int 3.5 rounds up", 2, 3.5f, FF_SUCCESS, 4.0f, "4"},
        {"Int 2.49 rounds down", 2, 2.49f, FF_SUCCESS, 2.0f, "2"},
        {"Int above max", 2, 100.0f, FF_SUCCESS, 64.0f, "64"},
        {"Float with min = max", 1, 9.0f, FF_SUCCESS, 5.0f, "5.00"},
        {"Float [0,1] keeps its value", 21, 0.125f, FF_SUCCESS, 0.125f, "0.12"},
        {"NaN refused", 2, kNaN, FF_FAIL, 64.0f, "64"},
    };
    runCases(host, cases, std::size(cases));
}

TEST(ValueExchange, EventsCountRisingEdges) {
    Host host;
    for (float v : {0.0f, 1.0f, 1.0f, 0.0f, 1.0f}) EXPECT_EQ(host.set(5, v), FF_SUCCESS);
    EXPECT_EQ(host.plugin().eventCount(kRowReload), 2);
    EXPECT_EQ(host.display(5), "1");
    EXPECT_TRUE(host.plugin().eventFired(kRowReload));   // two edges fire once
    EXPECT_FALSE(host.plugin().eventFired(kRowReload));
    EXPECT_FALSE(host.plugin().eventFired(kRowLen));      // not an event row: never fires
    EXPECT_FALSE(host.plugin().eventFired(-1));
    EXPECT_FALSE(host.plugin().eventFired(kTableRows));
}

TEST(ValueExchange, TextsAreCutAndGuarded) {
    Host host;
    const std::string longText(5000, 'q');
    EXPECT_EQ(host.setText(6, longText.c_str()), FF_SUCCESS);
    EXPECT_EQ(host.getText(6), std::string(4096, 'q'));
    EXPECT_EQ(host.display(6), std::string(4096, 'q'));
    EXPECT_EQ(host.setText(11, "/shows/main.xml"), FF_SUCCESS);
    EXPECT_EQ(host.getText(11), "/shows/main.xml");
    EXPECT_EQ(host.display(11), "/shows/main.xml");
    EXPECT_EQ(host.plugin().textValue(kRowPreset), "/shows/main.xml");
    EXPECT_EQ(host.setText(11, nullptr), FF_SUCCESS);
    EXPECT_EQ(host.getText(11), "");
    // A float sent straight to a text or file row is refused and changes nothing.
    TablePlugin& p = host.plugin();
    EXPECT_EQ(p.setFloatParameter(6, 1.0f), FF_FAIL);
    EXPECT_EQ(p.setFloatParameter(11, 1.0f), FF_FAIL);
    EXPECT_EQ(p.value(kRowLabel), 0.0f);
    EXPECT_EQ(p.getFloatParameter(6), 0.0f);
    EXPECT_EQ(p.textValue(kRowLabel), std::string(4096, 'q'));
}

TEST(ValueExchange, HostIndexOutOfRangeAtTheSlots) {
    Host host;
    TablePlugin& p = host.plugin();
    EXPECT_EQ(p.setFloatParameter(kTableHostParams, 1.0f), FF_FAIL);
    EXPECT_EQ(p.setTextParameter(kTableHostParams, "x"), FF_FAIL);
    EXPECT_EQ(p.getFloatParameter(kTableHostParams), 0.0f);
    EXPECT_STREQ(p.getTextParameter(kTableHostParams), "");
    EXPECT_STREQ(p.getParameterDisplay(kTableHostParams), "");
    EXPECT_STREQ(p.getParameterDisplay(0xFFFFFFFFu), "");
}

TEST(ValueExchange, ConcurrentTextWritesAreSeenWhole) {
    Host host;
    const std::string a(300, 'a'), b(200, 'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000 && !stop.load(); ++i) host.setText(6, (i & 1) ? a.c_str() : b.c_str());
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string t = host.plugin().textValue(kRowLabel);
        if (t != a && t != b && t != "abc") ++torn;
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(torn, 0);
}

// The text a get answers is read by the host after the call, while another host thread may set
// the row: it must stay whole and in place until that change has finished. Each text is one
// letter repeated, growing each time, so that a stored text outgrows its buffer.
const char* answer(Host& host, uint32_t index, bool display) {
    return static_cast<const char*>(plugMain(display ? FF_GET_PARAMETER_DISPLAY : FF_GET_PARAMETER, mixedNumber(index), host.id).PointerValue);
}
std::string letters(int k) { return std::string(size_t(20 + 37 * (k % 110)), char('a' + k % 26)); }
bool wholeLetters(const std::string& t, int k) { return t == letters(k); }

TEST(ValueExchange, ATextAnswerOutlivesTheNextChange) {
    Host host;
    for (const bool display : {false, true}) {
        for (uint32_t index : {6u, 11u}) {
            for (int k = 0; k < 40; ++k) {
                ASSERT_EQ(host.setText(index, letters(k).c_str()), FF_SUCCESS);
                const char* got = answer(host, index, display);
                ASSERT_EQ(host.setText(index, letters(k + 1).c_str()), FF_SUCCESS);
                // The answer from before the change is still the text it was, where it was.
                EXPECT_TRUE(wholeLetters(got, k)) << "index " << index << " text " << k;
                EXPECT_TRUE(wholeLetters(answer(host, index, display), k + 1));
            }
        }
    }
}

// The same with real threads: a reader copies each answer slowly while a setter thread makes
// exactly one change per answer, during the copy.
TEST(ValueExchange, TextAnswersCopiedWhileAnotherThreadSets) {
    Host host;
    constexpr int kRounds = 3000;
    std::atomic<int> answered{-1};  // the round whose answer the reader holds now
    std::atomic<int> changed{0};    // the text number last set
    ASSERT_EQ(host.setText(6, letters(0).c_str()), FF_SUCCESS);
    std::thread setter([&] {
        for (int round = 0; round < kRounds; ++round) {
            while (answered.load() < round) std::this_thread::yield();
            host.setText(6, letters(round + 1).c_str());
            changed.store(round + 1);
        }
    });
    int torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        while (changed.load() != round) std::this_thread::yield();
        const char* got = answer(host, 6, (round & 1) != 0);
        answered.store(round);  // the setter changes the row now, while the copy below runs
        std::string copy;
        for (const char* c = got; *c; ++c) copy.push_back(*c);
        if (!wholeLetters(copy, round)) ++torn;
    }
    setter.join();
    EXPECT_EQ(torn, 0);
}

// Two host threads ask for display texts of one instance in turn, each holding its answer while
// the other asks: each answer stays its own until its thread asks again.
TEST(ValueExchange, DisplayAnswersBelongToTheThreadThatAsked) {
    Host host;
    host.plugin().setValue(kRowCount, 7.0f);
    host.plugin().setValue(kRowBig, 30.0f);
    constexpr int kRounds = 2000;
    std::atomic<int> turn{0};  // even: the first thread asks, odd: the second
    int changedUnderFirst = 0, changedUnderSecond = 0;
    auto asker = [&](int parity, uint32_t index, const char* expected, int& changed) {
        const char* held = nullptr;
        for (int round = 0; round < kRounds; ++round) {
            while (turn.load() != 2 * round + parity) std::this_thread::yield();
            // The other thread asked since this one's previous answer.
            if (held && std::strcmp(held, expected) != 0) ++changed;
            held = static_cast<const char*>(plugMain(FF_GET_PARAMETER_DISPLAY, mixedNumber(index), host.id).PointerValue);
            turn.store(2 * round + parity + 1);
        }
    };
    std::thread second([&] { asker(1, 12, "30.00", changedUnderSecond); });
    asker(0, 2, "7", changedUnderFirst);
    second.join();
    EXPECT_EQ(changedUnderFirst, 0);
    EXPECT_EQ(changedUnderSecond, 0);
}

TEST(ValueExchange, EdgesFromAnotherThreadAreNeverLost) {
    Host host;
    constexpr int kEdges = 2000;
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < kEdges; ++i) {
            host.set(5, 1.0f);
            host.set(5, 0.0f);
        }
        done.store(true);
    });
    int fired = 0;
    while (!done.load())
        if (host.plugin().eventFired(kRowReload)) ++fired;
    setter.join();
    if (host.plugin().eventFired(kRowReload)) ++fired;
    EXPECT_EQ(host.plugin().eventCount(kRowReload), kEdges);
    EXPECT_GE(fired, 1);
    EXPECT_LE(fired, kEdges);
}

}  // namespace
}  // namespace fx::test
