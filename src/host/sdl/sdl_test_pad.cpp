/*
 * Feeds button presses from a file into a virtual SDL pad. open sets up both the file and the pad,
 * and poll, which does nothing unless both are there, gathers the bytes that arrived and carries
 * out each finished line. close releases them.
 */
#include "host/sdl/sdl_test_pad.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace zax {

void TestPad::open() {
    const char* path = std::getenv("ZAXBALL_TEST_PAD");
    if (!path || !*path) return;
    // Non-blocking, so that poll does not wait when a pipe has nothing to read.
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "zaxball: cannot read the test pad's file " << path << "\n";
        return;
    }
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index >= 0) joystick = SDL_JoystickOpen(index);
    if (!joystick) std::cerr << "zaxball: no virtual pad: " << SDL_GetError() << "\n";
}

void TestPad::poll() {
    if (fd < 0 || !joystick) return;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        partial.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // What follows the last newline stays in partial until a later poll completes it.
    while ((end = partial.find('\n')) != std::string::npos) {
        std::istringstream line(partial.substr(0, end));
        partial.erase(0, end + 1);
        std::string verb, name;
        if (!(line >> verb >> name)) continue;
        SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
        if (b == SDL_CONTROLLER_BUTTON_INVALID || (verb != "press" && verb != "release")) {
            std::cerr << "zaxball: test pad: cannot " << verb << " " << name << "\n";
            continue;
        }
        SDL_JoystickSetVirtualButton(joystick, b, verb == "press" ? 1 : 0);
        // After every line, so that a press and a release read together are both seen instead of
        // cancelling out.
        SDL_JoystickUpdate();
    }
}

void TestPad::close() {
    if (joystick) SDL_JoystickClose(joystick);
    joystick = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace zax
