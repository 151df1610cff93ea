/*
 * Numbers display refreshes from time 0 and waits for the retrace that opens each one, presenting
 * the screen there. Called inside a retrace, both waits present at once.
 */
#include "video/retrace.h"

#include <cmath>

#include "base/host.h"

namespace zax {

long refreshIndex(double t) {
    return static_cast<long>(std::floor(t * refreshRate + 1e-7));
}

bool inRetrace(double t) {
    // The end of a retrace belongs to the display period after it.
    return t * refreshRate - static_cast<double>(refreshIndex(t)) + 1e-9 < retraceFraction;
}

void waitRetraceStart() {
    double t = host().now();
    if (!inRetrace(t)) host().sleepUntil(static_cast<double>(refreshIndex(t) + 1) / refreshRate);
    host().present();
}

void waitRetrace() {
    double t = host().now();
    long index = refreshIndex(t);
    if (!inRetrace(t)) {
        ++index;
        host().sleepUntil(static_cast<double>(index) / refreshRate);
    }
    host().present();
    // Sleeping past the retrace makes the next call wait for the following refresh.
    host().sleepUntil((static_cast<double>(index) + retraceFraction) / refreshRate);
}

} // namespace zax
