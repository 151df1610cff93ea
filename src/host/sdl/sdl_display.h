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

// Waits up to `ms` milliseconds for an event, leaving it queued for
// SDL_PollEvent. On X it waits on the display's connection `fd` itself:
// SDL's own wait answers every event it reads with a wake-up message sent
// on a second connection, and one the server has not yet taken when the
// window is destroyed is a BadWindow error that ends the program with
// status 1 as it quits.
void waitForDisplayEvent(int fd, int ms);

// False on an X display without a window manager (no _NET_SUPPORTING_WM_CHECK
// on the root window), where nobody makes a window fullscreen; true
// elsewhere.
bool displayHasWindowManager(SDL_Window* window);

// Moves and sizes the window on the display itself, as a window manager
// would: for fullscreen on an X display without one. False where it cannot.
bool placeWindowUnmanaged(SDL_Window* window, const SDL_Rect& where);

// Leaves SDL only the video drivers that show something (no offscreen or
// dummy driver), unless SDL_VIDEODRIVER asks for one. Called before video
// starts.
void useOnlyRealDisplays();

} // namespace zax
