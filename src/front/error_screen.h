#pragma once
// The single place every failure ends up.
#include <string>

namespace zax {

// Where players send the error code; shown on the fatal error screen.
inline constexpr const char* contactAddress = "bugs@zaxball.invalid";

// Set before the menu tests a typed level file; cleared when a file is missing.
extern bool fileFound;

// Fatal codes end the program; a missing file after start-up returns.
void handleError(int code);

// The second line of the fatal screen: 80 characters, the address at the end.
std::string fatalScreenSecondLine();

} // namespace zax
