// An instance de-instantiated on one host thread while another thread's call is inside it. Through
// plugMain with a small plugin registered in this process that counts the calls inside each
// instance: its destructor must never run while one is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_plugin.h"
#include "ffgl/ffgl_registration.h"

FX_FFGL_DEFINE_EXPORTS()

namespace fx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum : uint32_t { kLevel = 0, kLabel = 1, kParams = 2 };
// A value the float setter holds on: it waits inside the call until the test has started to
// de-instantiate, and then a little longer.
constexpr float kHoldValue = 77.0f;
constexpr auto kHoldAfterDelete = 40ms;

std::mutex gMutex;
std::condition_variable gChanged;
bool gInside = false;        // a held call is inside its instance
bool gDeleting = false;      // the test is about to de-instantiate
std::atomic<int> gFreedWhileInside{0};
std::atomic<int> gCallsInside{0};              // calls inside any instance or the prototype
std::atomic<int> gDeinitialisedWithCallsInside{0};
std::atomic<int> gDeinitialisations{0};

class CountingPlugin : public CFFGLPlugin {
public:
    CountingPlugin() : CFFGLPlugin(false) {
        setMinInputs(1);
        setMaxInputs(1);
        setParamInfoFloat(kLevel, "Level", FF_TYPE_STANDARD, 0.0f);
        setTextParamInfo(kLabel, "Label", FF_TYPE_TEXT, "");
    }
    ~CountingPlugin() override {
        if (inside.load() != 0) ++gFreedWhileInside;
    }
    FFResult setFloatParameter(uint32_t index, float v) override {
        ++inside;
        ++gCallsInside;
        if (v == kHoldValue) {
            std::unique_lock<std::mutex> lock(gMutex);
            gInside = true;
            gChanged.notify_all();
            gChanged.wait_for(lock, 5s, [] { return gDeleting; });
            lock.unlock();
            std::this_thread::sleep_for(kHoldAfterDelete);
        }
        if (index < kParams) level.store(v);  // the instance's memory, after the wait
        --inside;
        --gCallsInside;
        return FF_SUCCESS;
    }
    float getFloatParameter(uint32_t) override {
        ++inside;
        ++gCallsInside;
        const float v = level.load();
        --inside;
        --gCallsInside;
        return v;
    }
    FFResult setTextParameter(uint32_t, const char* v) override {
        ++inside;
        ++gCallsInside;
        std::lock_guard<std::mutex> lock(textLock);
        label = v ? v : "";
        --inside;
        --gCallsInside;
        return FF_SUCCESS;
    }
    const char* getTextParameter(uint32_t) override {
        ++inside;
        ++gCallsInside;
        std::lock_guard<std::mutex> lock(textLock);
        const char* t = label.c_str();
        --inside;
        --gCallsInside;
        return t;
    }
    FFResult processOpenGL(const ProcessOpenGLStruct*) override { return FF_SUCCESS; }

    std::atomic<int> inside{0};
    std::atomic<float> level{0.0f};  // several host threads set it at once
    std::mutex textLock;
    std::string label = std::string(64, 'x');  // on the heap, so a read of a freed one is seen
};

FFResult factory(CFFGLPlugin** out) {
    *out = new CountingPlugin();
    return FF_SUCCESS;
}
bool glLoader() { return true; }
// The library's de-initialisation (it stops what instances share, as Beadrun's does).
FFResult deinitialiseHook() {
    if (gCallsInside.load() != 0) ++gDeinitialisedWithCallsInside;
    ++gDeinitialisations;
    return FF_SUCCESS;
}

const bool kRegistered = [] {
    PluginRegistration reg{};
    reg.info = makePluginInfo(2, 1, "lifT", "Lifetime", FF_EFFECT);
    reg.factory = &factory;
    reg.glLoader = &glLoader;
    reg.deinitialise = &deinitialiseHook;
    registerPlugin(reg);
    return true;
}();

FFInstanceID instantiate() {
    FFGLViewportStruct vp{0, 0, 64, 48};
    return plugMain(FF_INSTANTIATE_GL, mixedPointer(&vp), nullptr).PointerValue;
}
uint32_t setLevel(FFInstanceID id, float v) {
    SetParameterStruct s{kLevel, mixedNumber(floatBits(v))};
    return plugMain(FF_SET_PARAMETER, mixedPointer(&s), id).UIntValue;
}

// A parameter call is inside the instance when another thread de-instantiates it: the
// de-instantiation waits for the call, which finishes on live memory; later calls with the old id
// are refused.
TEST(InstanceLifetime, DeinstantiationWaitsForACallInside) {
    ASSERT_EQ(plugMain(FF_INITIALISE_V2, mixedNumber(0), nullptr).UIntValue, FF_SUCCESS);
    FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);
    std::atomic<uint32_t> setResult{FF_FAIL};
    std::thread caller([&] { setResult = setLevel(id, kHoldValue); });
    {
        std::unique_lock<std::mutex> lock(gMutex);
        ASSERT_TRUE(gChanged.wait_for(lock, 5s, [] { return gInside; }));
        gDeleting = true;
        gChanged.notify_all();
    }
    const auto before = Clock::now();
    EXPECT_EQ(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), id).UIntValue, FF_SUCCESS);
    const auto took = Clock::now() - before;
    caller.join();
    EXPECT_EQ(gFreedWhileInside.load(), 0) << "the instance was freed with a call inside it";
    EXPECT_EQ(setResult.load(), uint32_t(FF_SUCCESS));
    EXPECT_GE(took, kHoldAfterDelete / 2) << "de-instantiation did not wait for the call";
    EXPECT_EQ(setLevel(id, 1.0f), uint32_t(FF_FAIL));
    EXPECT_EQ(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), id).UIntValue, uint32_t(FF_FAIL));
    plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr);
}

// Host threads keep calling every parameter operation on whichever instance id they last saw
// while the main thread de-instantiates and instantiates again and again. Nothing is freed under a
// call (ASan sees any touch of freed memory), and no call on a de-instantiated id succeeds.
TEST(InstanceLifetime, CallsFromHostThreadsDuringDeinstantiation) {
    ASSERT_EQ(plugMain(FF_INITIALISE_V2, mixedNumber(0), nullptr).UIntValue, FF_SUCCESS);
    std::atomic<FFInstanceID> current{instantiate()};
    ASSERT_NE(current.load(), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 3; ++t) {
        hosts.emplace_back([&, t] {
            const std::string text(100 + 50 * t, char('a' + t));
            uint32_t n = 0;
            while (!stop.load()) {
                const FFInstanceID id = current.load();
                switch (n++ % 4) {
                case 0: setLevel(id, float(n)); break;
                case 1: plugMain(FF_GET_PARAMETER, mixedNumber(kLevel), id); break;
                case 2: {
                    SetParameterStruct s{kLabel, mixedPointer(text.c_str())};
                    plugMain(FF_SET_PARAMETER, mixedPointer(&s), id);
                    break;
                }
                default: plugMain(FF_GET_PARAMETER, mixedNumber(kLabel), id); break;
                }
                ++calls;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        const FFInstanceID old = current.load();
        const FFInstanceID fresh = instantiate();
        ASSERT_NE(fresh, nullptr);
        current.store(fresh);
        std::this_thread::sleep_for(200us);
        EXPECT_EQ(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), old).UIntValue, uint32_t(FF_SUCCESS));
    }
    stop.store(true);
    for (std::thread& h : hosts) h.join();
    EXPECT_EQ(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), current.load()).UIntValue, uint32_t(FF_SUCCESS));
    EXPECT_EQ(gFreedWhileInside.load(), 0);
    EXPECT_GT(calls.load(), 200);
    plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr);
}

// FF_DEINITIALISE arrives while host threads are inside parameter calls and global queries (which
// read the parameter-information instance it frees): it waits for the calls inside, the calls that
// arrive meanwhile wait for it, and nothing runs on freed memory (ASan) or races (TSan).
TEST(InstanceLifetime, DeinitialisationWaitsForCallsInside) {
    ASSERT_EQ(plugMain(FF_INITIALISE_V2, mixedNumber(0), nullptr).UIntValue, FF_SUCCESS);
    const FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);

    // A call held inside the instance: the de-initialisation on another thread must not finish
    // before it.
    std::atomic<uint32_t> setResult{FF_FAIL};
    std::thread caller([&] { setResult = setLevel(id, kHoldValue); });
    {
        std::unique_lock<std::mutex> lock(gMutex);
        ASSERT_TRUE(gChanged.wait_for(lock, 5s, [] { return gInside; }));
    }
    std::atomic<bool> deinitialised{false};
    std::thread deinit([&] {
        EXPECT_EQ(plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr).UIntValue, FF_SUCCESS);
        deinitialised.store(true);
    });
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gDeleting = true;  // lets the held call go on, after its pause
        gChanged.notify_all();
    }
    caller.join();
    deinit.join();
    EXPECT_TRUE(deinitialised.load());
    EXPECT_EQ(setResult.load(), uint32_t(FF_SUCCESS));
    EXPECT_EQ(gDeinitialisations.load(), 1);

    // Host threads on every kind of call while the main thread de-initialises again and again.
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 3; ++t) {
        hosts.emplace_back([&, t] {
            uint32_t n = static_cast<uint32_t>(t);
            while (!stop.load()) {
                switch (n++ % 5) {
                case 0: setLevel(id, float(n % 100)); break;
                case 1: plugMain(FF_GET_PARAMETER, mixedNumber(kLevel), id); break;
                case 2: plugMain(FF_GET_PARAMETER_DISPLAY, mixedNumber(kLevel), id); break;
                case 3: plugMain(FF_GET_PARAMETER_NAME, mixedNumber(kLabel), nullptr); break;
                default: plugMain(FF_GET_PARAMETER_DEFAULT, mixedNumber(kLabel), nullptr); break;
                }
                ++calls;
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        EXPECT_EQ(plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr).UIntValue, FF_SUCCESS);
        std::this_thread::sleep_for(100us);
    }
    stop.store(true);
    for (std::thread& h : hosts) h.join();
    EXPECT_EQ(gDeinitialisedWithCallsInside.load(), 0) << "de-initialised while a call was inside";
    EXPECT_EQ(gDeinitialisations.load(), 301);
    EXPECT_GT(calls.load(), 300);
    EXPECT_EQ(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), id).UIntValue, uint32_t(FF_SUCCESS));
    EXPECT_EQ(gFreedWhileInside.load(), 0);
    plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr);
}

}  // namespace
}  // namespace fx
