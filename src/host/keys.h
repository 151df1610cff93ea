#pragma once
// PC key codes by name, for scripts and for the window's key mapping.
#include <optional>
#include <string>

#include "video/screen.h"

namespace zax {

namespace scanCode {
constexpr int up = 72, down = 80, left = 75, right = 77;
constexpr int home = 71, end = 79, pageUp = 73, pageDown = 81, insert = 82, del = 83;
constexpr int f1 = 59, f10 = 68, f11 = 133, f12 = 134;
} // namespace scanCode

// One printable character, or esc enter backspace tab space left right up
// down home end pgup pgdn ins del f1..f12.
std::optional<KeyPress> keyByName(const std::string& name);

} // namespace zax
