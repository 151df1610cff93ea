/*
 * Reduces a pad's state to left, right or stop, and turns that move into a key press. The caller
 * passes the last result back in as `previous`, which is what gives the stick its hysteresis.
 */
#include "host/pad_move.h"

#include <cstdlib>

#include "base/key_codes.h"
#include "host/keys.h"

namespace zax {

namespace {

constexpr int stickPress = 16384;   // half way out
constexpr int stickRelease = 11000; // back nearer the centre

} // namespace

PadMove padMove(const PadInput& in, PadMove previous) {
    if (in.dpadDown || (in.dpadLeft && in.dpadRight)) return PadMove::stop;
    if (in.dpadLeft) return PadMove::left;
    if (in.dpadRight) return PadMove::right;
    // On an exact diagonal the sideways direction wins.
    if (in.stickY >= stickPress && in.stickY > std::abs(in.stickX)) return PadMove::stop;
    int threshold = stickPress;
    // After left, a stick at -12000 stays left; from stop it must reach -16384.
    if (previous == PadMove::left && in.stickX < 0) threshold = stickRelease;
    if (previous == PadMove::right && in.stickX > 0) threshold = stickRelease;
    if (in.stickX <= -threshold) return PadMove::left;
    if (in.stickX >= threshold) return PadMove::right;
    return PadMove::stop;
}

KeyPress keyForMove(int player, PadMove move) {
    if (player == 1) {
        switch (move) {
        case PadMove::left: return KeyPress{'a', 0};
        case PadMove::right: return KeyPress{'d', 0};
        case PadMove::stop: return KeyPress{'s', 0};
        }
    }
    switch (move) {
    case PadMove::left: return KeyPress{0, scanCode::left};
    case PadMove::right: return KeyPress{0, scanCode::right};
    case PadMove::stop: break;
    }
    // Shared by stop and by values outside the enum.
    return KeyPress{0, scanCode::down};
}

} // namespace zax
