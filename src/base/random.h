#pragma once
// The game's random generator and its seeds.
#include <cstdint>
#include <optional>

namespace zax {

struct RandomGenerator {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    // A seed that seedRandomFromClock uses instead of the time of day (--seed,
    // demos), and the seed it used last.
    std::optional<std::uint64_t> clockSeed;
    std::uint64_t usedSeed = 0;
};

extern RandomGenerator randomGenerator;

double randomFraction();
void seedRandom(std::uint64_t seed);
void seedRandomFromClock();
void setClockSeed(std::optional<std::uint64_t> seed);
std::uint64_t lastClockSeed();
// Seconds since midnight to the hundredth: the seed the time of day gives.
std::uint64_t timeOfDaySeed();

} // namespace zax
