#pragma once
// The display's refresh: which refresh a time falls in, and the waits for the
// vertical retrace, at whose start the host shows the screen.

namespace zax {

constexpr double refreshRate = 70.086;
constexpr double retraceFraction = 2.0 / 449.0; // of each refresh period

long refreshIndex(double t);
bool inRetrace(double t);
void waitRetrace();
void waitRetraceStart();

} // namespace zax
