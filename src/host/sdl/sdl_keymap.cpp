/*
 * Turns SDL events into key presses for the game and picks out the few keys the host acts on
 * itself. A key-down event is checked by hostActionFor first, and what that doesn't claim goes to
 * keyDown, which maps the control, cursor and function keys. A text event is split into its bytes,
 * and the printable ones become key presses. Nothing is kept between calls, so each event is
 * translated on its own.
 */
#include "host/sdl/sdl_keymap.h"

#include "base/key_codes.h"
#include "host/keys.h"

namespace zax {

namespace {

// The character stays 0, so the scan code alone tells which key it is.
KeyPress extended(int scan) {
    return KeyPress{0, static_cast<std::uint8_t>(scan)};
}

// The name must be one keyByName knows, since its result is dereferenced without a check.
KeyPress named(const char* name) {
    return *keyByName(name);
}

// The keypad's second meanings, used while Num Lock is off; with Num Lock
// on its digits arrive as text.
std::optional<KeyPress> keypadKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_KP_8: return extended(scanCode::up);
    case SDLK_KP_2: return extended(scanCode::down);
    case SDLK_KP_4: return extended(scanCode::left);
    case SDLK_KP_6: return extended(scanCode::right);
    case SDLK_KP_7: return extended(scanCode::home);
    case SDLK_KP_1: return extended(scanCode::end);
    case SDLK_KP_9: return extended(scanCode::pageUp);
    case SDLK_KP_3: return extended(scanCode::pageDown);
    case SDLK_KP_0: return extended(scanCode::insert);
    case SDLK_KP_PERIOD: return extended(scanCode::del);
    default: return std::nullopt;
    }
}

std::optional<KeyPress> keyDown(const SDL_Keysym& key) {
    switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return named("enter");
    case SDLK_ESCAPE: return named("esc");
    case SDLK_BACKSPACE: return named("backspace");
    case SDLK_TAB: return named("tab");
    case SDLK_UP: return extended(scanCode::up);
    case SDLK_DOWN: return extended(scanCode::down);
    case SDLK_LEFT: return extended(scanCode::left);
    case SDLK_RIGHT: return extended(scanCode::right);
    case SDLK_HOME: return extended(scanCode::home);
    case SDLK_END: return extended(scanCode::end);
    case SDLK_PAGEUP: return extended(scanCode::pageUp);
    case SDLK_PAGEDOWN: return extended(scanCode::pageDown);
    case SDLK_INSERT: return extended(scanCode::insert);
    case SDLK_DELETE: return extended(scanCode::del);
    case SDLK_F11: return extended(scanCode::f11);
    default: break;
    }
    // The offset from SDLK_F1 is added to the first scan code: F5 is four past F1 and gives
    // scanCode::f1 + 4. F11 has a case of its own above.
    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10)
        return extended(scanCode::f1 + static_cast<int>(key.sym - SDLK_F1));
    if (!(key.mod & KMOD_NUM)) return keypadKey(key.sym);
    return std::nullopt;
}

} // namespace

HostAction hostActionFor(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return HostAction::none;
    const SDL_Keysym& key = event.key.keysym;
    if (key.sym == SDLK_F12) return HostAction::screenshot;
    if (key.sym == SDLK_F1) return HostAction::quickMenu;
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT))
        return HostAction::toggleFullscreen;
    return HostAction::none;
}

std::vector<KeyPress> pcKeysFor(const SDL_Event& event) {
    std::vector<KeyPress> keys;
    if (event.type == SDL_KEYDOWN) {
        // This comes before the mapping, since keyDown would turn Alt+Enter into a plain enter.
        if (hostActionFor(event) != HostAction::none) return keys;
        if (auto key = keyDown(event.key.keysym)) keys.push_back(*key);
    } else if (event.type == SDL_TEXTINPUT) {
        for (const char* p = event.text.text; *p; ++p) {
            auto c = static_cast<unsigned char>(*p);
            // An é arrives in UTF-8 as the bytes 195 and 169, both above 126, so it yields
            // nothing.
            if (c < 32 || c > 126) continue; // bytes of other characters too
            keys.push_back(c == ' ' ? named("space") : KeyPress{c, 0});
        }
    }
    return keys;
}

} // namespace zax
