#pragma once
// The window host's clock: a steady clock in seconds since the host started,
// shared by the game's thread and the audio callback.
#include <time.h>

#include <cerrno>
#include <chrono>

namespace zax {

struct HostClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Sets the clock so that now() reads t (before other threads read it).
    void startAt(double t) {
        start = std::chrono::steady_clock::now() -
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(t));
    }

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Sleeps until now() >= t with the kernel's timer precision (tens of
    // microseconds), without spinning.
    void sleepUntil(double t) const {
        auto at = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(t));
        auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // steady_clock is CLOCK_MONOTONIC; an interrupted sleep resumes.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
};

} // namespace zax
