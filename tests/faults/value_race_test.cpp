// Host threads setting the same parameters at once while the frame reads them (no GL: the reads
// are the frame's own accessors). Every read must be a value some thread wrote, whole; run under
// ThreadSanitizer (scripts/test.sh --tsan) any unsynchronised access is a failure.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/plugin/table_plugin.h"

namespace {

using namespace fx::test;

TEST(FaultValueRace, SettersOnSeveralThreadsWhileTheFrameReads) {
    TablePlugin plugin;  // normalised exchange: 0, 0.25, 1 land on 4, 103, 400 of the [4, 400] row
    const float lenBefore = plugin.value(kRowLen);
    const float hueBefore = plugin.colour(kRowTint)[0];
    constexpr uint32_t kLenHost = 0, kCountHost = 2, kReloadHost = 5, kTintHueHost = 7;

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> setters;
    for (int t = 0; t < 3; ++t) {
        setters.emplace_back([&, t] {
            const float xs[] = {0.0f, 0.25f, 1.0f};
            for (int i = 0; !stop.load(); ++i) {
                const float x = xs[(i + t) % 3];
                plugin.setFloatParameter(kLenHost, x);
                plugin.setFloatParameter(kCountHost, x);
                plugin.setFloatParameter(kTintHueHost, x);
                plugin.setFloatParameter(kReloadHost, float((i + t) % 2));
                // Not the display text: its one buffer serves one request at a time.
                plugin.getFloatParameter(kLenHost);
                ++rounds;
            }
        });
    }
    int torn = 0, fired = 0;
    // Frames go on until the setters have surely run alongside them for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int frame = 0; (frame < 20000 || rounds.load() < 3000) && std::chrono::steady_clock::now() < deadline; ++frame) {
        const float len = plugin.value(kRowLen);
        if (len != lenBefore && len != 4.0f && len != 103.0f && len != 400.0f) ++torn;
        const float hue = plugin.colour(kRowTint)[0];
        if (hue != hueBefore && hue != 0.0f && hue != 0.25f && hue != 1.0f) ++torn;
        if (plugin.eventFired(kRowReload)) ++fired;
    }
    stop = true;
    for (std::thread& t : setters) t.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(fired, 0);
    const float count = plugin.value(kRowCount);
    EXPECT_TRUE(count == 1.0f || count == 17.0f || count == 64.0f) << count;  // [1, 64]: 1 + 63 / 4 rounds to 17
}

}  // namespace
