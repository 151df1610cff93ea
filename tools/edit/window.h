#pragma once
// The editor in a window, through the game's own window code: the canvas
// scaled as the game's screen is (whole multiples, 4:3 pixels, sharp edges).
#include <filesystem>

#include "host/render.h"
#include "session.h"

namespace zax::edit {

struct WindowOptions {
    int scale = 0; // 0: the largest that fits the desktop
    bool aspect = true;
    bool fullscreen = false;
    std::filesystem::path gameExe; // the game, for test play
    std::filesystem::path gameDir; // its --dir, or empty for the places it finds itself
    std::filesystem::path playDir; // where the game reads first: the test level goes there
};

// The canvas's height in the window's units: 1.2 times with aspect correction.
int canvasBaseHeight(bool aspect);
// The canvas as the window shows it at a whole scale.
RgbImage windowPicture(const RgbImage& canvas, int scale, bool aspect);

// Runs the session in a window until it is over; the exit status (2 when
// no window can be opened).
int runEditorWindow(Session& s, const WindowOptions& options);

} // namespace zax::edit
