#pragma once
// A gamepad's direction as the key its player types, for every host that
// has pads: no window system in here.
#include "base/key_codes.h"

namespace zax {

enum class PadMove { stop, left, right };

struct PadInput {
    bool dpadLeft = false, dpadRight = false, dpadDown = false;
    int stickX = 0, stickY = 0; // -32768..32767, y downward
};

// The direction a pad points now: the d-pad when pressed, else the left
// stick. The stick has a dead zone with hysteresis, so that a stick held
// near its edge does not chatter.
PadMove padMove(const PadInput& in, PadMove previous);

// The key player 1 or 2 types for a move.
KeyPress keyForMove(int player, PadMove move);

} // namespace zax
