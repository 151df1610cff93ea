#pragma once
// The window: the screen as the display shows it, scaled up crisply.
//
// The 320 x 200 picture is shown at 4:3, as it was on the monitors of the
// time (pixels 1.2 times taller than wide), unless aspect correction is
// off. The picture's size is a whole multiple of 320 x 240 (or 320 x 200)
// that fits the window, centred with black borders; only a window smaller
// than one multiple gets the largest picture that fits. Pixel columns are
// then a whole number of device pixels wide. Rows 1.2 times that tall are
// not, so the picture is first enlarged by whole factors with
// nearest-neighbour sampling to just above its final size and then scaled
// down to it with linear filtering: edges stay sharp, and no row is a
// device pixel taller than its neighbours ("sharp bilinear"). Where the
// final size is a whole multiple in both directions no filtering happens.
// The 80 x 25 text screen (640 x 400) fills the same rectangle.
//
// With a graphics processor the renderer does the scaling. Without one (a
// software renderer, a virtual X server) that would cost a good part of a
// core at 70 frames a second, so the picture is then scaled on the
// processor, and only the rows that changed since the last frame are drawn
// and sent: on an X display into a picture of the game's own that a thread
// of its own sends (see sdl_present.h), elsewhere into SDL's window surface.
// A display known to have no graphics processor gets no renderer at all
// (see sdl_display.h).
#include <SDL.h>

#include <memory>
#include <string>

#include "host/overlay.h"
#include "host/sdl/sdl_present.h"
#include "host/sdl/sdl_scaler.h"

namespace zax {

struct PictureLayout {
    SDL_Rect dest{};   // where the picture goes in the drawable area
    int prescaleX = 1; // whole factors of the nearest-neighbour step
    int prescaleY = 1;
    bool filtered = false; // false: one nearest-neighbour copy does it
};

// The picture's height in 320-wide units: 240 with aspect correction.
int pictureBaseHeight(bool aspect);

// The layout of a source image of srcW x srcH in a drawable of outW x outH.
PictureLayout layoutPicture(int outW, int outH, int srcW, int srcH, bool aspect);
// The same for a picture whose whole multiples are baseW x baseH.
PictureLayout layoutCanvas(int outW, int outH, int srcW, int srcH, int baseW, int baseH);

// The largest whole scale whose window fits a usable desktop area, leaving
// room for the window's frame; at least 1.
int fittingScale(int usableW, int usableH, bool aspect);

// A GL renderer that is really a software rasterizer, by its name.
bool isSoftwareRasterizer(const char* glRendererName);

struct Video {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;      // null: drawing into the window surface
    SDL_Texture* source = nullptr;         // the screen, 320 x 200 or 640 x 400
    SDL_Texture* enlarged = nullptr;       // the nearest-neighbour step
    std::unique_ptr<PictureSender> sender; // null: SDL's window surface
    long handedOver = 0;                   // pictures given to the sender
    int sourceW = 0, sourceH = 0;
    int enlargedW = 0, enlargedH = 0;
    bool aspect = true;
    // A picture other than the screen (the level editor's), shown by
    // showPixels: its size, and its height in the window's units (1.2 times
    // with aspect correction); 0 for the screen.
    int canvasW = 0, canvasH = 0, canvasBaseH = 0;
    PixelPacker packer;
    PixelImage shown; // what the window shows now
    ScreenTracker tracker;
    std::vector<bool> changed; // the rows of `shown` that changed last
    bool stale = true;         // the window needs drawing whole
    // The surface path's scaling, for one source and surface size.
    AxisMap xs, ys;
    SDL_Rect mapped{};
    int mappedW = 0, mappedH = 0;

    bool connected = false; // to the display, by connect() or open()
    // A picture or a change of the window went to the display since the
    // host last cleared this: waiting for its replies, the display's
    // library may have read events that its connection no longer shows.
    bool talked = false;

    // Reaches the display, without a window yet; false with a reason when
    // there is none.
    bool connect(std::string& error);
    // Opens the window (reaching the display first if need be); false with
    // a reason.
    bool open(int scale, bool fullscreen, bool aspectCorrection, std::string& error);
    void close();
    // Shows the screen; false when it looked as it did, with nothing to do.
    bool show(Screen& s);
    // Shows a picture of canvasW x canvasH, drawn whole.
    void showPixels(const PixelImage& image);
    // Shows the screen with the host's box over it, drawn whole; the next
    // show() draws the screen whole again.
    void showWithOverlay(const Screen& s, const OverlayBox& box);
    // The point of the 320 x 200 picture under a point of the window (in
    // the window's coordinates, as mouse events give them); false outside.
    bool picturePoint(int windowX, int windowY, int& x, int& y) const;
    // Shows the picture with or without aspect correction from now on.
    void setAspect(bool on);
    void redraw();
    // On an X server without a window manager the window is placed over
    // the whole screen by the game itself. False, with the window as it
    // was, where that cannot be done either.
    bool toggleFullscreen();
    SDL_Rect windowedPlace{}; // where an unmanaged window was before fullscreen
    const char* path() const {
        return renderer ? "renderer" : sender ? "sending thread" : "surface";
    }

  private:
    PictureLayout layoutFor(int outW, int outH) const;
    bool createWindow(int w, int h, Uint32 flags, std::string& error);
    void drawWithRenderer();
    void drawIntoSurface(bool whole);
    void drawForSender(bool whole);
    // Lays the picture out for an output of w x h; true when that changed.
    bool mapTo(int w, int h);
    RowSet handRows, drawRows; // drawForSender's, kept from frame to frame
};

} // namespace zax
