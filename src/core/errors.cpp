/*
 * Hands errors to the error screen and ends the program by throwing ProgramExit.
 */
#include "core/errors.h"

#include "front/error_screen.h"

namespace zax {

void raiseError(int code) {
    handleError(code);
}

void endProgram(int status) {
    throw ProgramExit{status};
}

} // namespace zax
