#pragma once
// Gamepads as two more keyboards: the first pad plays player 1 (the A, D and
// S keys), the second player 2 (the Left, Right and Down arrows). The d-pad
// or the left stick steers: left, right, and centre or down for stop; a key
// is typed only when the direction changes, as a player would press it.
// Start is Enter, Back is Esc, and the A button is P (pause). Guide, or Back
// and Start together, ask for the host's quick menu; so that the chord does
// not type, Start and Back type when they are let go.
#include <SDL.h>

#include <array>
#include <optional>
#include <vector>

#include "base/key_codes.h"
#include "host/pad_move.h"

namespace zax {

// The key a button types, if any.
std::optional<KeyPress> keyForButton(int button);

// The pads in use, by player; hot-plugged pads take the first free player.
struct Gamepads {
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        PadMove move = PadMove::stop;
        bool chord = false; // Back and Start were down together since both were up
    };
    std::array<Pad, 2> players;
    bool menuAsked = false; // set by handle(); the host clears it

    // Handles controller events; returns the keys they type.
    std::vector<KeyPress> handle(const SDL_Event& event);
    void closeAll();
};

} // namespace zax
