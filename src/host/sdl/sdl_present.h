#pragma once
// Sending the window's pictures to an X display from a thread of its own.
//
// SDL's window surface waits at each update until the X server has drawn
// it, and a busy server then holds up the game's own thread, which paces
// the refresh. Here the game's thread only draws into a picture of its own
// and hands it over (see sdl_frames.h); a sending thread, over a connection
// to the display of its own, puts the latest finished picture into the
// window, through shared memory where the server is on this machine, and
// waits for the server alone. The window itself (its events, its size,
// fullscreen) stays with SDL on the game's thread: the sender only draws.
//
// The rows a picture changed go out in one request, clipped to them, so
// that the server shows each picture whole, never half of one over the
// other.
#include <SDL.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "host/sdl/sdl_frames.h"
#include "host/sdl/sdl_scaler.h"

namespace zax {

class PictureSender {
  public:
    PictureSender();
    ~PictureSender();
    PictureSender(const PictureSender&) = delete;
    PictureSender& operator=(const PictureSender&) = delete;

    // Starts sending to the window; false where its display is not X, or
    // its pixels are not 32-bit true colour (SDL's window surface stays in
    // use then). Sets `packer` to the window's pixel format.
    bool start(SDL_Window* window, PixelPacker& packer);
    // Stops and joins the thread and closes its connection; before the
    // window goes.
    void stop();

    FrameExchange frames;
    // Read after stop(): what the thread was granted, and what it sent.
    std::string priority;
    bool sharedMemory = false;
    std::atomic<long> sent{0};

  private:
    struct Xlib;
    std::unique_ptr<Xlib> x;
    std::thread thread;
    void run();
};

} // namespace zax
