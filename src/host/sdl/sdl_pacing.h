#pragma once
// When the window shows the screen. The display refreshes on a fixed
// timeline, period k starting at k / refreshRate, and the window sends at
// most one picture a period. A changed screen goes out at the first chance
// the game gives the host (a wait, a key poll, a retrace): at once when the
// period has sent nothing yet, as the monitor showed video memory at its
// next scan, else at the start of the next period. Waits, and loops waiting
// for a key, wake at every period start to look, so the wake-ups stay on
// the timeline however late each one is.
//
// A picture that goes out at the retrace itself was drawn in the period
// before and held there; it does not take the new period, whose frame,
// drawn from the key read that follows the retrace, goes out at once as
// well. Otherwise one held picture would put every later frame (and the key
// it read) a whole period behind, since each retrace would send the frame
// before.
#include <cstdio>

namespace zax {

struct ShowPacer {
    long sentPeriod = -1;

    static long periodAt(double t);
    static double periodStart(long k);
    static double nextPeriodStart(double t) { return periodStart(periodAt(t) + 1); }

    // A chance to show at t: true when a changed picture may go out now.
    bool maySend(double t) const;
    // A picture went out at t; at a retrace, it leaves the period open.
    void sent(double t, bool atRetrace = false);
    // Where a wait from `now` until `until` first wakes to look.
    static double wakeFor(double now, double until);
};

// The stats file: one line per refresh period in which the host looked at
// the screen, with the time a picture went out in it (else the first look),
// the time since the line before, where the game was (`retrace`, `poll` or
// `wait`) and whether a new picture was sent (`picture`) or none was needed
// (`same`).
// Where missed periods come from: how often, and how long at most, the game's
// thread overslept its wake-ups, or was held sending a picture to the display.
struct StallCount {
    static constexpr double limit = 0.004; // what a period's work leaves of it, with room
    long over = 0;
    double longest = 0;
    void add(double seconds) {
        if (seconds > limit) ++over;
        if (seconds > longest) longest = seconds;
    }
};

// Where a key's time goes, for the stats file: one line
// "# key QUEUED TAKEN SHOWN" per key whose read was followed by a picture,
// on the system's monotonic clock (which a measuring tool shares): the key
// fetched from the display into the game's queue, taken by a key read, and
// the next picture handed to the display (and taken by it).
struct KeyTrace {
    double queuedAt = -1, takenAt = -1;
    static double monotonic();
    void queued() {
        if (queuedAt < 0) queuedAt = monotonic();
    }
    void taken() {
        if (queuedAt >= 0 && takenAt < 0) takenAt = monotonic();
    }
    void shown(std::FILE* out);
};

struct ShowLog {
    std::FILE* out = nullptr;
    long period = -1;
    double at = 0;
    const char* where = "";
    bool picture = false;
    double lastWritten = -1;
    double lastFlushed = -1;
    // How often the lines reach the file: readable while the game runs, in
    // whole lines, for a system call every few dozen periods.
    static constexpr double flushInterval = 0.25;

    void looked(double t, const char* where, bool sentPicture);
    void flush();
};

} // namespace zax
