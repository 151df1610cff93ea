#include "host/sdl/sdl_pacing.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "video/retrace.h"

namespace zax {

long ShowPacer::periodAt(double t) {
    return refreshIndex(t);
}

double ShowPacer::periodStart(long k) {
    return static_cast<double>(k) / refreshRate;
}

bool ShowPacer::maySend(double t) const {
    return periodAt(t) != sentPeriod;
}

void ShowPacer::sent(double t, bool atRetrace) {
    if (!atRetrace) sentPeriod = periodAt(t);
}

double ShowPacer::wakeFor(double now, double until) {
    return std::min(until, nextPeriodStart(now));
}

double KeyTrace::monotonic() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void KeyTrace::shown(std::FILE* out) {
    if (takenAt < 0) return;
    if (out) std::fprintf(out, "# key %.6f %.6f %.6f\n", queuedAt, takenAt, monotonic());
    queuedAt = takenAt = -1;
}

void ShowLog::looked(double t, const char* place, bool sentPicture) {
    long k = ShowPacer::periodAt(t);
    if (k != period) {
        flush();
        period = k;
        at = t;
        where = place;
        picture = false;
    }
    if (sentPicture && !picture) {
        at = t;
        where = place;
        picture = true;
    }
}

namespace {

// Seconds to the microsecond, as "%.6f" would write them: in whole numbers,
// since formatting a double costs the line most of its time, every period.
const char* microseconds(double seconds, char (&text)[32]) {
    const long long us = std::llround(std::max(0.0, seconds) * 1e6);
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    return text;
}

} // namespace

void ShowLog::flush() {
    if (period < 0) return;
    char time[32], interval[32];
    if (out)
        std::fprintf(out, "%s %s %s %s\n", microseconds(at, time),
                     microseconds(lastWritten < 0 ? 0.0 : at - lastWritten, interval), where,
                     picture ? "picture" : "same");
    if (out && at - lastFlushed >= flushInterval) {
        std::fflush(out);
        lastFlushed = at;
    }
    lastWritten = at;
    period = -1;
}

} // namespace zax
