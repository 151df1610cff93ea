#include "base/errors.h"

#include <cstdio>

namespace zax {

namespace {
ErrorHandler handler = nullptr;
}

void armErrorHandler(ErrorHandler h) {
    handler = h;
}

void raiseError(int code) {
    if (handler) {
        handler(code);
        return;
    }
    // Nothing armed yet: there is no screen to show it on.
    std::fprintf(stderr, "zaxball: error %d before the error screen was armed\n", code);
    endProgram(1);
}

void endProgram(int status) {
    throw ProgramExit{status};
}

} // namespace zax
