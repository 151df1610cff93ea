#pragma once
// The window host's clock: a steady clock in seconds since the host started,
// shared by the game's thread and the audio callback. The host may hold it
// (its quick menu): the time held is taken out, so the game, and the sound
// it made, go on from the moment they stopped.
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace zax {

struct HostClock {
    using Clock = std::chrono::steady_clock;
    // The steady clock's reading at time 0, in its own ticks.
    std::atomic<Clock::rep> startTicks{Clock::now().time_since_epoch().count()};

    Clock::time_point start() const {
        return Clock::time_point(Clock::duration(startTicks.load(std::memory_order_relaxed)));
    }

    // Sets the clock so that now() reads t.
    void startAt(double t) {
        auto at = Clock::now() -
                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
        startTicks.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    }

    double now() const { return std::chrono::duration<double>(Clock::now() - start()).count(); }

    // Sleeps until now() >= t with the kernel's timer precision (tens of
    // microseconds), without spinning.
    void sleepUntil(double t) const {
        auto at =
            start() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
        auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // steady_clock is CLOCK_MONOTONIC; an interrupted sleep resumes.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
};

} // namespace zax
