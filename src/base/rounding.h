#pragma once
// The three rules by which reals become integers. A random choice among k
// cases is floorValue(randomFraction() * k) + 1.

namespace zax {

int floorValue(double x);
int truncValue(double x);
int roundToInteger(double x); // ties to even

} // namespace zax
