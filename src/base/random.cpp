#include "base/random.h"

#include <ctime>

namespace zax {

RandomGenerator randomGenerator;

double randomFraction() {
    // xorshift64*; the top 24 bits give a fraction whose product with any
    // small k stays exactly below k.
    std::uint64_t x = randomGenerator.state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    randomGenerator.state = x;
    return static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 40) / 16777216.0;
}

void seedRandom(std::uint64_t seed) {
    // splitmix64 spreads small seeds; the state must never be zero.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    randomGenerator.state = z ? z : 1;
}

void setClockSeed(std::optional<std::uint64_t> seed) {
    randomGenerator.clockSeed = seed;
}
std::uint64_t lastClockSeed() {
    return randomGenerator.usedSeed;
}

std::uint64_t timeOfDaySeed() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    long hundredths =
        (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec) * 100L + ts.tv_nsec / 10000000L;
    return static_cast<std::uint64_t>(hundredths);
}

void seedRandomFromClock() {
    randomGenerator.usedSeed =
        randomGenerator.clockSeed ? *randomGenerator.clockSeed : timeOfDaySeed();
    seedRandom(randomGenerator.usedSeed);
}

} // namespace zax
