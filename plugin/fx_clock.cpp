#include "plugin/fx_clock.h"

#include <atomic>
#include <chrono>

namespace fx {

namespace {

std::atomic<FrameClock> currentClock{&steadyClockSeconds};

}  // namespace

double steadyClockSeconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The steady clock's epoch may be the boot; one second of offset keeps the very first reading
    // from ever looking like the "no previous frame" value 0.
    return 1.0 + std::chrono::duration<double>(since).count();
}

FrameClock setFrameClock(FrameClock clock) {
    return currentClock.exchange(clock ? clock : &steadyClockSeconds);
}

double frameClockSeconds() { return currentClock.load()(); }

}  // namespace fx
