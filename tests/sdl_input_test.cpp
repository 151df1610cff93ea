// The window's input as the game sees it: SDL keyboard events and gamepad
// states to PC key codes, with no display needed.
#include <gtest/gtest.h>

#include <cstring>

#include "base/key_codes.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_keymap.h"

namespace sdl_input_test {

using zax::HostAction;
using zax::KeyPress;

// Builds a key-down event from the key symbol, modifiers and repeat flag. No scan code is set, so
// the mapping has to work from the symbol: the scan numbers the tests expect are PC codes, not
// SDL's.
SDL_Event keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// Builds the event SDL sends for typed characters, in UTF-8. The copy stops one byte short of
// SDL's fixed buffer, so a longer string is cut instead of running over its end.
SDL_Event text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    return e;
}

// Turns a key list into one string, so that a single comparison covers the number of keys, their
// order and both codes, and a failure prints them readably. The text "p1" gives "(112,0)(49,0)";
// no keys give an empty string.
std::string describe(const std::vector<KeyPress>& keys) {
    std::string out;
    for (const auto& k : keys)
        out += "(" + std::to_string(k.code) + "," + std::to_string(k.scan) + ")";
    return out;
}

// One event and the exact keys it must give, in order. An empty list means that the event types
// nothing.
struct KeyCase {
    const char* name;
    SDL_Event event;
    std::vector<KeyPress> keys;
};

// Each row stands alone, since pcKeysFor is given just the event. Num Lock decides how a keypad
// digit arrives: with it, the key-down of 4 gives nothing and the character is left to the text
// event; without it, the same key gives 0,75 like the left arrow. Keypad Enter gives 13,28 even
// with Num Lock on. F11 needs its own code, as 133 does not follow on from F10's 68.
TEST(SdlKeyMap, EventsGiveThePcKeyCodes) {
    const KeyCase cases[] = {
        // Printable characters come as text, with Shift and Caps Lock applied.
        {"letter", text("a"), {{'a', 0}}},
        {"shifted letter", text("A"), {{'A', 0}}},
        {"digit", text("3"), {{'3', 0}}},
        {"shifted digit", text("!"), {{'!', 0}}},
        {"space", text(" "), {{32, 57}}},
        {"two characters at once", text("p1"), {{'p', 0}, {'1', 0}}},
        {"non-ASCII dropped", text("\xc3\xa9"), {}},
        // Their key-down events type nothing, so nothing arrives twice.
        {"letter key-down", keyDown(SDLK_a), {}},
        {"shifted letter key-down", keyDown(SDLK_a, KMOD_SHIFT), {}},
        {"caps letter key-down", keyDown(SDLK_a, KMOD_CAPS), {}},
        {"space key-down", keyDown(SDLK_SPACE), {}},
        {"keypad digit with Num Lock", keyDown(SDLK_KP_4, KMOD_NUM), {}},
        // Control keys.
        {"enter", keyDown(SDLK_RETURN), {{13, 28}}},
        {"keypad enter", keyDown(SDLK_KP_ENTER, KMOD_NUM), {{13, 28}}},
        {"esc", keyDown(SDLK_ESCAPE), {{27, 1}}},
        {"backspace", keyDown(SDLK_BACKSPACE), {{8, 14}}},
        {"tab", keyDown(SDLK_TAB), {{9, 15}}},
        // Extended keys: 0 and the scan code.
        {"up", keyDown(SDLK_UP), {{0, 72}}},
        {"down", keyDown(SDLK_DOWN), {{0, 80}}},
        {"left", keyDown(SDLK_LEFT), {{0, 75}}},
        {"right", keyDown(SDLK_RIGHT), {{0, 77}}},
        {"shifted right", keyDown(SDLK_RIGHT, KMOD_SHIFT), {{0, 77}}},
        {"home", keyDown(SDLK_HOME), {{0, 71}}},
        {"end", keyDown(SDLK_END), {{0, 79}}},
        {"page up", keyDown(SDLK_PAGEUP), {{0, 73}}},
        {"page down", keyDown(SDLK_PAGEDOWN), {{0, 81}}},
        {"insert", keyDown(SDLK_INSERT), {{0, 82}}},
        {"delete", keyDown(SDLK_DELETE), {{0, 83}}},
        {"F2", keyDown(SDLK_F2), {{0, 60}}},
        {"F5", keyDown(SDLK_F5), {{0, 63}}},
        {"F10", keyDown(SDLK_F10), {{0, 68}}},
        {"F11", keyDown(SDLK_F11), {{0, 133}}},
        // The keypad without Num Lock: the same codes as the arrow block.
        {"keypad 4", keyDown(SDLK_KP_4), {{0, 75}}},
        {"keypad 6", keyDown(SDLK_KP_6), {{0, 77}}},
        {"keypad 2", keyDown(SDLK_KP_2), {{0, 80}}},
        {"keypad 8", keyDown(SDLK_KP_8), {{0, 72}}},
        {"keypad 7", keyDown(SDLK_KP_7), {{0, 71}}},
        {"keypad 1", keyDown(SDLK_KP_1), {{0, 79}}},
        {"keypad 9", keyDown(SDLK_KP_9), {{0, 73}}},
        {"keypad 3", keyDown(SDLK_KP_3), {{0, 81}}},
        {"keypad 0", keyDown(SDLK_KP_0), {{0, 82}}},
        {"keypad period", keyDown(SDLK_KP_PERIOD), {{0, 83}}},
        {"keypad 5", keyDown(SDLK_KP_5), {}},
        // A held key repeats, as the typematic did.
        {"repeated left", keyDown(SDLK_LEFT, KMOD_NONE, true), {{0, 75}}},
        // The host's own keys never reach the game.
        {"F12", keyDown(SDLK_F12), {}},
        {"F1", keyDown(SDLK_F1), {}},
        {"alt+enter", keyDown(SDLK_RETURN, KMOD_LALT), {}},
        {"alt+keypad enter", keyDown(SDLK_KP_ENTER, KMOD_RALT), {}},
        // Nothing else types.
        {"shift alone", keyDown(SDLK_LSHIFT, KMOD_LSHIFT), {}},
        {"caps lock", keyDown(SDLK_CAPSLOCK), {}},
    };
    for (const auto& c : cases) {
        auto keys = zax::pcKeysFor(c.event);
        EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
    }
}

TEST(SdlKeyMap, KeyUpAndOtherEventsTypeNothing) {
    // Return does type on key-down, so the changed event type alone accounts for the empty result.
    SDL_Event up = keyDown(SDLK_RETURN);
    up.type = SDL_KEYUP;
    EXPECT_TRUE(zax::pcKeysFor(up).empty());
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_TRUE(zax::pcKeysFor(motion).empty());
}

// The three events that give an action here have empty rows in the key table above, so one press
// never both acts on the host and types. Alt makes the difference for Enter: without it the action
// is none and the key goes to the game.
TEST(SdlKeyMap, HostActions) {
    EXPECT_EQ(zax::hostActionFor(keyDown(SDLK_F12)), HostAction::screenshot);
    EXPECT_EQ(zax::hostActionFor(keyDown(SDLK_F1)), HostAction::quickMenu);
    EXPECT_EQ(zax::hostActionFor(keyDown(SDLK_RETURN, KMOD_LALT)), HostAction::toggleFullscreen);
    EXPECT_EQ(zax::hostActionFor(keyDown(SDLK_RETURN)), HostAction::none);
    EXPECT_EQ(zax::hostActionFor(keyDown(SDLK_F11)), HostAction::none);
    EXPECT_EQ(zax::hostActionFor(text("a")), HostAction::none);
}

// The previous move is an input as well, because the same stick position can give a different move
// depending on the side it was already on.
struct PadCase {
    const char* name;
    zax::PadInput in;
    zax::PadMove previous;
    zax::PadMove expected;
};

// The stick must go further to start a move than to keep one. From stop, -9000 gives nothing and
// -16384 gives left; once left, -12000 still holds but -10000 stops. The easier limit counts on
// the held side alone: 12000 after left gives stop, not right. This keeps a stick resting near one
// limit from flickering between moves.
TEST(SdlGamepad, DpadOrStickGiveTheMove) {
    using zax::PadMove;
    auto stick = [](int x, int y = 0) {
        zax::PadInput in;
        in.stickX = x;
        in.stickY = y;
        return in;
    };
    zax::PadInput left, right, down, both;
    left.dpadLeft = true;
    right.dpadRight = true;
    down.dpadDown = true;
    // Opposite directions cancel to stop, even when the previous move was right, so neither side
    // wins and the old move is not kept.
    both.dpadLeft = both.dpadRight = true;
    zax::PadInput leftAgainstStick = left;
    // The stick is pushed fully the other way, so the expected left can come from the d-pad alone.
    leftAgainstStick.stickX = 30000;
    const PadCase cases[] = {
        {"centred", {}, PadMove::stop, PadMove::stop},
        {"d-pad left", left, PadMove::stop, PadMove::left},
        {"d-pad right", right, PadMove::stop, PadMove::right},
        {"d-pad down stops", down, PadMove::left, PadMove::stop},
        {"d-pad left and right", both, PadMove::right, PadMove::stop},
        {"d-pad wins over the stick", leftAgainstStick, PadMove::right, PadMove::left},
        {"stick in the dead zone", stick(-9000), PadMove::stop, PadMove::stop},
        {"stick half left", stick(-16384), PadMove::stop, PadMove::left},
        {"stick full right", stick(32767), PadMove::stop, PadMove::right},
        {"stick easing back stays left", stick(-12000), PadMove::left, PadMove::left},
        {"stick near the centre stops", stick(-10000), PadMove::left, PadMove::stop},
        {"easing back from the other side", stick(12000), PadMove::left, PadMove::stop},
        {"stick down stops", stick(-8000, 30000), PadMove::left, PadMove::stop},
        {"stick down-left mostly left", stick(-30000, 20000), PadMove::stop, PadMove::left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zax::padMove(c.in, c.previous), c.expected) << c.name;
}

// Stop is a key of its own, not the lack of one, so each player has three move keys. Player 1 gets
// letters with scan code 0; player 2 gets code 0 with the scan codes of the left, right and down
// arrows.
TEST(SdlGamepad, PlayersAndButtonsGiveTheirKeys) {
    using zax::PadMove;
    auto code = [](KeyPress k) { return std::to_string(k.code) + "," + std::to_string(k.scan); };
    EXPECT_EQ(code(zax::keyForMove(1, PadMove::left)), "97,0");   // a
    EXPECT_EQ(code(zax::keyForMove(1, PadMove::right)), "100,0"); // d
    EXPECT_EQ(code(zax::keyForMove(1, PadMove::stop)), "115,0");  // s
    EXPECT_EQ(code(zax::keyForMove(2, PadMove::left)), "0,75");
    EXPECT_EQ(code(zax::keyForMove(2, PadMove::right)), "0,77");
    EXPECT_EQ(code(zax::keyForMove(2, PadMove::stop)), "0,80");
    EXPECT_EQ(code(*zax::keyForButton(SDL_CONTROLLER_BUTTON_START)), "13,28");
    EXPECT_EQ(code(*zax::keyForButton(SDL_CONTROLLER_BUTTON_BACK)), "27,1");
    EXPECT_EQ(code(*zax::keyForButton(SDL_CONTROLLER_BUTTON_A)), "112,0"); // p
    EXPECT_FALSE(zax::keyForButton(SDL_CONTROLLER_BUTTON_B));
    // D-pad buttons have no key here because they type through padMove and keyForMove, where the
    // key depends on the player.
    EXPECT_FALSE(zax::keyForButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
}

// A fresh Gamepads has opened no pad, so instance ID 5 belongs to no player and handle must give
// no keys for it. SDL need not be started, as the events are built by hand.
TEST(SdlGamepad, EventsOfPadsNotInUseTypeNothing) {
    zax::Gamepads pads;
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = 5;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    EXPECT_TRUE(pads.handle(e).empty());
    e.type = SDL_CONTROLLERAXISMOTION;
    // SDL_Event is a union, so once the type changes the ID is written again through the axis
    // member that matches it.
    e.caxis.which = 5;
    EXPECT_TRUE(pads.handle(e).empty());
}

} // namespace sdl_input_test
