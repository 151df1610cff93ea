#include "host/sdl_host.h"

#include <iostream>

namespace zax {

int runInWindow(const Options&) {
    std::cerr << "zaxball: the window is not built yet; use --headless --script FILE\n";
    return 2;
}

} // namespace zax
