/*
 * Decides when a picture may go out on the refresh timeline, and writes the timing lines of the
 * stats file. ShowPacer remembers just the last period charged with a picture. ShowLog gathers the
 * looks of one period and writes them as one line when a look falls in another period, so the last
 * line needs a flush call of its own. KeyTrace follows one key at a time.
 */
#include "host/sdl/sdl_pacing.h"

#include <time.h>

#include <algorithm>
#include <charconv>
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
    // A key queued but not yet read keeps its queue time for a later picture.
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
    // Only the period's first picture replaces the time and place of the first look; later ones
    // change nothing.
    if (sentPicture && !picture) {
        at = t;
        where = place;
        picture = true;
    }
}

namespace {

// Seconds to the microsecond, as "%.6f" writes them, from whole numbers:
// formatting doubles would cost the line most of its time, every period.
char* putMicroseconds(char* at, char* end, double seconds) {
    const long long us = std::llround(std::max(0.0, seconds) * 1e6);
    // 1.25 s is 1250000 us: the 1 goes before the point, and 250000 is filled in from its last
    // digit back, which keeps leading zeros. The 7 bytes held back are for the point and six
    // digits.
    at = std::to_chars(at, end - 7, us / 1000000).ptr;
    *at++ = '.';
    long long fraction = us % 1000000;
    for (int i = 5; i >= 0; --i, fraction /= 10)
        at[i] = static_cast<char>('0' + fraction % 10);
    return at + 6;
}

char* putText(char* at, char* end, const char* text) {
    while (*text && at < end)
        *at++ = *text++;
    return at;
}

} // namespace

void ShowLog::flush() {
    if (period < 0) return;
    if (out) {
        char line[96];
        // One byte is held back for the newline.
        char* const end = line + sizeof line - 1;
        char* p = putMicroseconds(line, end, at);
        *p++ = ' ';
        p = putMicroseconds(p, end, lastWritten < 0 ? 0.0 : at - lastWritten);
        p = putText(p, end, " ");
        p = putText(p, end, where);
        p = putText(p, end, picture ? " picture" : " same");
        *p++ = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(p - line), out);
    }
    if (out && at - lastFlushed >= flushInterval) {
        std::fflush(out);
        lastFlushed = at;
    }
    lastWritten = at;
    period = -1;
}

} // namespace zax
