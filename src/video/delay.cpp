#include "video/delay.h"

#include <cmath>
#include <limits>

#include "base/host.h"

namespace zax {

DelayTimer delayTimer;

namespace {

// The timer bit is modelled in half cycles: high in the first half of every
// cycle, low in the second. Position p counts half cycles since start-up.
constexpr double halfCycleSeconds = 1.0 / (biosTicksPerSecond * timerCyclesPerTick * 2);
constexpr std::int64_t halfCyclesPerTick = timerCyclesPerTick * 2;

std::int64_t positionNow() {
    // The nudge keeps a wake-up exactly on a boundary on that boundary.
    return static_cast<std::int64_t>(std::floor(host().now() / halfCycleSeconds + 1e-6));
}

std::int64_t tickAt(std::int64_t p) {
    return p / halfCyclesPerTick;
}
bool bitAt(std::int64_t p) {
    return p % 2 == 0;
}

void sleepToPosition(std::int64_t p) {
    host().sleepUntil(static_cast<double>(p) * halfCycleSeconds);
}

} // namespace

std::int32_t delayUnitForCount(std::int32_t count) {
    // 11.02 as the single-precision value, multiplied in extended precision.
    long double product = static_cast<long double>(count) * static_cast<long double>(11.02f);
    return static_cast<std::int32_t>(std::nearbyint(product));
}

std::int32_t calibrateDelay() {
    std::int64_t p = positionNow();
    std::int64_t target = tickAt(p) + 1;
    p = target * halfCyclesPerTick; // wait for the next tick to begin
    std::int32_t count = 0;
    while (tickAt(p) == target) {
        count += 33;
        for (int i = 0; i < 19; ++i) {
            if (bitAt(p)) ++p;  // until the bit is 0
            if (!bitAt(p)) ++p; // then until it is 1
        }
    }
    sleepToPosition(p);
    return delayUnitForCount(count);
}

std::int64_t delayCycles(float units, std::int32_t delayUnit) {
    long double product = static_cast<long double>(units) * delayUnit;
    if (product >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        product = std::numeric_limits<std::int32_t>::max();
    if (product <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
        product = std::numeric_limits<std::int32_t>::min();
    auto n = static_cast<std::int64_t>(std::trunc(product));
    return n < 0 ? 0 : n + 1;
}

void delayUnits(float units) {
    std::int64_t passes = delayCycles(units, delayTimer.delayUnit);
    if (passes == 0) return;
    // Each pass: until the bit is 1, then until it is 0; so the first pass
    // ends at the next falling edge and each later one a full cycle after.
    std::int64_t p = positionNow();
    std::int64_t firstFall = (p % 2 == 0) ? p + 1 : p + 2;
    sleepToPosition(firstFall + 2 * (passes - 1));
}

} // namespace zax
