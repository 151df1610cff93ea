#pragma once
// PC key codes by name, for scripts and for the window's key mapping.
#include <optional>
#include <string>

#include "base/key_codes.h"

namespace zax {

// One printable character, or esc enter backspace tab space left right up
// down home end pgup pgdn ins del f1..f12.
std::optional<KeyPress> keyByName(const std::string& name);

} // namespace zax
