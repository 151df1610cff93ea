#pragma once
// Failures travel one way: raiseError hands the numbered error to handleError.
// It returns only when handleError lets the program go on (a missing file
// after start-up); the failed operation is then abandoned by its caller.
namespace zax {

namespace errorCode {
constexpr int illegalScreenOperation = 5;
constexpr int soundBankCount = 9;
constexpr int fileNotOpen = 52;
constexpr int fileNotFound = 53;
constexpr int imageTooShort = 54;
constexpr int inputPastEnd = 62;
constexpr int writeFailed = 75; // a file could not be written
} // namespace errorCode

// The error screen sits above this layer, so it is armed at start-up: the
// handler decides whether the program goes on.
using ErrorHandler = void (*)(int code);
void armErrorHandler(ErrorHandler handler);

void raiseError(int code);

// Thrown to end the program from any depth; the host's main catches it.
struct ProgramExit {
    int status;
};
[[noreturn]] void endProgram(int status);

} // namespace zax
