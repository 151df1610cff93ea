#pragma once
#include "host/options.h"

namespace zax {

// Runs the whole program in a window; returns its exit status.
int runInWindow(const Options& options);

} // namespace zax
