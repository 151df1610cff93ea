#include "host/sdl/sdl_pacing.h"

#include <algorithm>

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

void ShowPacer::sent(double t) {
    sentPeriod = periodAt(t);
}

double ShowPacer::wakeFor(double now, double until) {
    return std::min(until, nextPeriodStart(now));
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

void ShowLog::flush() {
    if (period < 0) return;
    if (out)
        std::fprintf(out, "%.6f %.6f %s %s\n", at, lastWritten < 0 ? 0.0 : at - lastWritten, where,
                     picture ? "picture" : "same");
    lastWritten = at;
    period = -1;
}

} // namespace zax
