/*
 * Turns SDL controller events into key presses, with up to two open pads, each in a player slot.
 * An event's instance id finds its slot. Button events pass through two stages, button keys and
 * then steering, while axis events enter at steering alone. Each slot keeps its last move and
 * chord state, so what an event types depends on those before it.
 */
#include "host/sdl/sdl_gamepad.h"

#include "base/key_codes.h"
#include "host/keys.h"

namespace zax {

std::optional<KeyPress> keyForButton(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_START: return keyByName("enter");
    case SDL_CONTROLLER_BUTTON_BACK: return keyByName("esc");
    case SDL_CONTROLLER_BUTTON_A: return KeyPress{'p', 0};
    default: return std::nullopt;
    }
}

std::vector<KeyPress> Gamepads::handle(const SDL_Event& event) {
    std::vector<KeyPress> keys;
    auto slotOf = [&](SDL_JoystickID id) -> Pad* {
        for (Pad& p : players)
            if (p.controller && p.id == id) return &p;
        return nullptr;
    };
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        for (Pad& p : players) {
            if (p.controller) continue;
            // Here `which` is a device index, while later events carry an instance id, so the id
            // to match them by is asked of the opened controller.
            SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which);
            if (!c) break;
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (slotOf(id)) { // already ours (reported twice at start-up)
                // SDL counts opens of one device: this undoes only the second, and the handle in
                // the other slot stays valid.
                SDL_GameControllerClose(c);
                break;
            }
            p = Pad{c, id, PadMove::stop};
            break;
        }
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        if (Pad* p = slotOf(event.cdevice.which)) {
            SDL_GameControllerClose(p->controller);
            *p = Pad{};
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Pad* p = slotOf(event.cbutton.which)) {
            const int b = event.cbutton.button;
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            const bool start =
                SDL_GameControllerGetButton(p->controller, SDL_CONTROLLER_BUTTON_START) != 0;
            const bool back =
                SDL_GameControllerGetButton(p->controller, SDL_CONTROLLER_BUTTON_BACK) != 0;
            if (down && b == SDL_CONTROLLER_BUTTON_GUIDE) menuAsked = true;
            if (b == SDL_CONTROLLER_BUTTON_START || b == SDL_CONTROLLER_BUTTON_BACK) {
                if (down && start && back && !p->chord) {
                    p->chord = true;
                    menuAsked = true;
                }
                if (!down && !p->chord)
                    if (auto key = keyForButton(b)) keys.push_back(*key);
                // Cleared only after the release check above. With Back and Start both down,
                // letting go of Start types nothing, and neither does Back, whose release ends the
                // chord; cleared sooner, Back would type Esc.
                if (!start && !back) p->chord = false;
            } else if (down) {
                if (auto key = keyForButton(b)) keys.push_back(*key);
            }
        }
        // The d-pad arrives as button events, so these need the steering step too.
        [[fallthrough]];
    case SDL_CONTROLLERAXISMOTION: {
        SDL_JoystickID id =
            event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which;
        Pad* p = slotOf(id);
        if (!p) break;
        auto button = [&](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(p->controller, b) != 0;
        };
        PadInput in;
        in.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        in.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        in.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        in.stickX = SDL_GameControllerGetAxis(p->controller, SDL_CONTROLLER_AXIS_LEFTX);
        in.stickY = SDL_GameControllerGetAxis(p->controller, SDL_CONTROLLER_AXIS_LEFTY);
        // The pad's whole present state is read, not just the control that changed, and weighed
        // with the last move.
        PadMove move = padMove(in, p->move);
        if (move != p->move) {
            p->move = move;
            keys.push_back(keyForMove(p == &players[0] ? 1 : 2, move));
        }
        break;
    }
    default: break;
    }
    return keys;
}

void Gamepads::closeAll() {
    for (Pad& p : players) {
        if (p.controller) SDL_GameControllerClose(p.controller);
        // The emptied slot makes a second call harmless.
        p = Pad{};
    }
}

} // namespace zax
