#pragma once
// A pad for tests of the whole program: with ZAXBALL_TEST_PAD=FILE in the
// environment the window plugs in one of SDL's virtual pads and presses
// its buttons as lines appended to FILE say, `press NAME` or `release
// NAME`, NAME one of SDL's button names (a, b, back, guide, start, dpup,
// dpdown, dpleft, dpright, ...). Without the variable it does nothing.
#include <SDL.h>

#include <string>

namespace zax {

struct TestPad {
    int fd = -1;
    SDL_Joystick* joystick = nullptr;
    std::string partial; // a line not yet ended

    // After the game controller subsystem is up.
    void open();
    // Reads what was appended and presses the buttons.
    void poll();
    void close();
};

} // namespace zax
