#pragma once
// The monotonic clock the frame's time step reads, in seconds. The shipped plugin reads
// std::chrono::steady_clock; tests put their own clock in its place to drive the time step.
namespace fx {

using FrameClock = double (*)();

// Seconds of std::chrono::steady_clock, always above 0 (0 means "no previous frame" to the frame).
double steadyClockSeconds();

// The clock of every instance's frame; null restores the steady clock. Answers the previous one.
FrameClock setFrameClock(FrameClock clock);
double frameClockSeconds();

}  // namespace fx
