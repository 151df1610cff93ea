#pragma once
// The calibrated delay: pauses counted in cycles of a timer bit, in units of
// about 1.05 seconds measured once at start-up.
#include <cstdint>

namespace zax {

// The emulated timer: one BIOS tick (1 / 18.2065 s) holds this many cycles of
// the watched bit, a multiple of the 19 cycles the calibration counts in.
constexpr int timerCyclesPerTick = 380;
constexpr double biosTicksPerSecond = 18.2065;

struct DelayTimer {
    std::int32_t delayUnit = 0; // timer-bit cycles per unit, set once at start-up
};
extern DelayTimer delayTimer;

std::int32_t calibrateDelay();
void delayUnits(float units);

// Cycles of the timer bit that delayUnits(units) runs (n + 1, or 0).
std::int64_t delayCycles(float units, std::int32_t delayUnit);
// The calibration's result for a count of timer-bit groups (33 per group).
std::int32_t delayUnitForCount(std::int32_t count);

} // namespace zax
