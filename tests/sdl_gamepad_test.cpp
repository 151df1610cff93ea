// Gamepads through SDL itself: a virtual pad plugged in, steered and
// unplugged, with no hardware and no display.
#include <gtest/gtest.h>

#include "host/sdl/sdl_gamepad.h"

namespace sdl_gamepad_test {

// Drives zax::Gamepads with virtual pads attached to SDL's joystick subsystem. The helpers change
// a pad's state and then pump, which passes SDL's events to pads.handle and appends the resulting
// keys to typed, so a test compares a whole run of keys as one string. press and stick need a pad
// already plugged in for that player. GoogleTest builds a new fixture for each test, so nothing
// carries over.
class SdlVirtualPad : public ::testing::Test {
  protected:
    zax::Gamepads pads;
    std::string typed;

    void SetUp() override {
        // The hint has to come before the subsystem starts, since SDL picks its joystick drivers
        // then.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "no game controller support: " << SDL_GetError();
    }
    void TearDown() override {
        // Controllers are closed while their subsystem still runs; after the quit their handles
        // would be stale.
        pads.closeAll();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Returns SDL's device index, which SDL_JoystickDetachVirtual takes, not the instance ID kept
    // in players[].id. The pump lets pads see the new device before a test looks at players.
    int plug() {
        int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        pump();
        return index;
    }
    // The events so far, through the pads, the keys they type noted.
    void pump() {
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            for (const auto& k : pads.handle(e))
                typed += std::to_string(k.code) + "," + std::to_string(k.scan) + " ";
    }
    SDL_Joystick* joystickOf(int player) {
        return SDL_GameControllerGetJoystick(pads.players[player - 1].controller);
    }
    void press(int player, SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystickOf(player), b, down ? 1 : 0);
        // A virtual button holds a state, not a queue: a press and release with no update between
        // them would leave no event.
        pump();
    }
    void stick(int player, int x) {
        SDL_JoystickSetVirtualAxis(joystickOf(player), SDL_CONTROLLER_AXIS_LEFTX,
                                   static_cast<Sint16>(x));
        pump();
    }
};

TEST_F(SdlVirtualPad, FirstPadPlaysPlayerOneSecondPlayerTwo) {
    plug();
    ASSERT_NE(pads.players[0].controller, nullptr);
    EXPECT_EQ(pads.players[1].controller, nullptr);
    plug();
    ASSERT_NE(pads.players[1].controller, nullptr);

    press(1, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    press(1, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    stick(1, 30000);
    stick(1, 20000); // still right: no key
    stick(1, 0);
    EXPECT_EQ(typed, "97,0 115,0 100,0 115,0 ");

    typed.clear();
    // Right stays held while Down is pressed, and Down still gives the stop key, 0,80. B adds
    // nothing.
    press(2, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    press(2, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    press(2, SDL_CONTROLLER_BUTTON_START, true);
    press(2, SDL_CONTROLLER_BUTTON_START, false);
    press(2, SDL_CONTROLLER_BUTTON_BACK, true);
    press(2, SDL_CONTROLLER_BUTTON_BACK, false);
    press(1, SDL_CONTROLLER_BUTTON_A, true);
    press(1, SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(typed, "0,77 0,80 13,28 27,1 112,0 ");
    EXPECT_FALSE(pads.menuAsked);
}

// Back and Start together, in either order, ask for the menu and type
// neither Esc nor Enter; Guide asks for it alone.
TEST_F(SdlVirtualPad, GuideOrBackWithStartAskForTheMenu) {
    plug();
    for (auto [first, second] :
         {std::pair{SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START},
          std::pair{SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK}}) {
        typed.clear();
        pads.menuAsked = false;
        // The first button cannot type at its press, because the other may still follow; typed
        // must stay empty through both releases.
        press(1, first, true);
        EXPECT_FALSE(pads.menuAsked);
        press(1, second, true);
        EXPECT_TRUE(pads.menuAsked);
        press(1, first, false);
        press(1, second, false);
        EXPECT_EQ(typed, "");
    }
    pads.menuAsked = false;
    press(1, SDL_CONTROLLER_BUTTON_GUIDE, true);
    EXPECT_TRUE(pads.menuAsked);
    press(1, SDL_CONTROLLER_BUTTON_GUIDE, false);
    // Start alone types Enter again, so the earlier chords and the Guide press leave nothing
    // behind.
    press(1, SDL_CONTROLLER_BUTTON_START, true);
    press(1, SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(typed, "13,28 ");
}

TEST_F(SdlVirtualPad, UnpluggedPadFreesItsPlayerForTheNext) {
    int first = plug();
    plug();
    // Device indexes can shift when a pad is detached, so the survivor is recognised by its
    // instance ID.
    SDL_JoystickID second = pads.players[1].id;
    SDL_JoystickDetachVirtual(first);
    pump();
    EXPECT_EQ(pads.players[0].controller, nullptr);
    EXPECT_EQ(pads.players[1].id, second); // the other keeps its player
    plug();
    ASSERT_NE(pads.players[0].controller, nullptr); // the new pad is player 1
    typed.clear();
    press(1, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(typed, "100,0 ");
}

} // namespace sdl_gamepad_test
