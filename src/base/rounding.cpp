/*
 * Turns a double into an int downwards, towards zero or to nearest: -2.5 gives -3, -2 and -2.
 */
#include "base/rounding.h"

#include <cmath>

namespace zax {

int floorValue(double x) {
    return static_cast<int>(std::floor(x));
}
int truncValue(double x) {
    return static_cast<int>(std::trunc(x));
}
int roundToInteger(double x) {
    return static_cast<int>(std::nearbyint(x));
}

} // namespace zax
