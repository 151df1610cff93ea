#pragma once
// The window's keyboard as the PC keyboard: SDL events to the key codes the
// game reads. Printable characters come from text input, so the keyboard
// layout, Shift and Caps Lock all apply as the system has them; every other
// key comes from its key-down event (repeats included, like the typematic).
#include <SDL.h>

#include <vector>

#include "base/key_codes.h"

namespace zax {

// Keys the host keeps for itself; they never reach the game.
enum class HostAction { none, toggleFullscreen, screenshot, quickMenu };

HostAction hostActionFor(const SDL_Event& event);

// The PC keys an event types, in order: none for most events, one for a key,
// several for a text event carrying more than one character. Characters
// outside printable ASCII are dropped.
std::vector<KeyPress> pcKeysFor(const SDL_Event& event);

} // namespace zax
