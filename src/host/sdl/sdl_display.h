#pragma once
// What stands behind the display, found out cheaply before choosing how to
// draw.
#include <SDL.h>

namespace zax {

// False when the window's display surely has no graphics processor: an X
// server without the direct-rendering extensions a GPU's driver brings (a
// virtual X server such as Xvfb or a VNC server), or GL forced into
// software. Asked without making a GL context, which would load a software
// rasterizer with its threads and tens of megabytes only to find that out.
bool displayMayAccelerate(SDL_Window* window);

// The file descriptor on which the window's display sends its events, for
// a wait that must end at a precise time; -1 where SDL does not say.
int displayEventFd(SDL_Window* window);

// Leaves SDL only the video drivers that show something (no offscreen or
// dummy driver), unless SDL_VIDEODRIVER asks for one. Called before video
// starts.
void useOnlyRealDisplays();

} // namespace zax
