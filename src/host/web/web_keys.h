#pragma once
// The page's keyboard and gamepads as the PC's keys, as the window has them.
//
// Keys come from the DOM's KeyboardEvent.key: the character the browser made
// of the key (layout, Shift, Caps Lock and Num Lock already applied, so the
// keypad's arrows arrive as arrows with Num Lock off) or the key's name.
// Keys held with Ctrl or Meta are the browser's and never reach the game.
//
// Pads come from the Gamepad API's standard mapping, polled: the first two
// connected pads play player 1 and 2, steering as the window's pads do.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/key_codes.h"
#include "host/pad_move.h"

namespace zax {

enum class WebAction { none, toggleFullscreen, screenshot };

struct WebKey {
    std::string key; // KeyboardEvent.key
    bool alt = false, ctrl = false, meta = false;
};

WebAction webActionFor(const WebKey& key);

// The PC key a key-down types, if any (nothing for a host action).
std::optional<KeyPress> pcKeyFor(const WebKey& key);

// One pad as the Gamepad API shows it (standard mapping).
struct WebPadState {
    int index = -1; // Gamepad.index
    bool dpadLeft = false, dpadRight = false, dpadDown = false;
    bool start = false, back = false, a = false;
    int stickX = 0, stickY = 0; // axes 0 and 1 scaled to -32767..32767
};

struct WebPads {
    struct Slot {
        int index = -1; // no pad
        PadMove move = PadMove::stop;
        bool start = false, back = false, a = false;
    };
    std::array<Slot, 2> players;

    // The pads connected now; returns the keys their changes type. A pad
    // that appears takes the first free player and types nothing for what
    // it already holds; a pad that is gone frees its player.
    std::vector<KeyPress> update(std::span<const WebPadState> pads);
};

} // namespace zax
