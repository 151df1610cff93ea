#pragma once
// A key as the PC keyboard delivers it, and the scan codes the game and the
// hosts name.
#include <cstdint>

namespace zax {

// An ordinary key has its character in `code`; an extended key has code 0 and
// its scan code in `scan`.
struct KeyPress {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
};

namespace scanCode {
constexpr std::uint8_t esc = 1, backspace = 14, tab = 15, enter = 28, space = 57;
constexpr std::uint8_t up = 72, down = 80, left = 75, right = 77;
constexpr std::uint8_t home = 71, end = 79, pageUp = 73, pageDown = 81, insert = 82, del = 83;
constexpr std::uint8_t f1 = 59, f10 = 68, f11 = 133, f12 = 134;
} // namespace scanCode

} // namespace zax
