/*
 * Owns the window and brings the screen onto it in one of three ways: through an SDL renderer,
 * through a PictureSender that takes finished frames, or straight into the window surface. open
 * settles which, and with it the pixel format. show asks the tracker for the changed rows, packs
 * them into shown and draws from there; redraw paints shown again as a whole. The layout and
 * scaling maps are kept until the window or picture changes size, and stale makes the next show
 * draw everything even if no row changed.
 */
#include "host/sdl/sdl_video.h"

#include <algorithm>
#include <cstring>

#include "host/sdl/sdl_display.h"
#include "video/screen.h"

namespace zax {

namespace {

constexpr int frameRoomW = 16; // what a window frame and a desktop panel take
constexpr int frameRoomH = 64;

// Rounds up, for a not negative and b positive.
int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

} // namespace

int pictureBaseHeight(bool aspect) {
    return aspect ? 240 : screenHeight;
}

PictureLayout layoutPicture(int outW, int outH, int srcW, int srcH, bool aspect) {
    return layoutCanvas(outW, outH, srcW, srcH, screenWidth, pictureBaseHeight(aspect));
}

// Takes the largest whole multiple of the base size that fits and centres it; only an output
// smaller than the base gets a fractional size. For 1920 x 1080 and a base of 320 x 240 the factor
// is 4, so the picture is 1280 x 960 at (320, 60). A source of 320 x 200 then needs filtering, as
// 960 is no multiple of 200, with prescale factors 4 and 5.
PictureLayout layoutCanvas(int outW, int outH, int srcW, int srcH, int baseW, int baseH) {
    PictureLayout l;
    // A window of no size still yields a picture of at least one pixel.
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    int k = std::min(outW / baseW, outH / baseH);
    int w, h;
    if (k >= 1) {
        w = baseW * k;
        h = baseH * k;
    } else if (outW * baseH <= outH * baseW) {
        w = outW;
        h = std::max(1, outW * baseH / baseW);
    } else {
        h = outH;
        w = std::max(1, outH * baseW / baseH);
    }
    l.dest = SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
    l.filtered = w % srcW != 0 || h % srcH != 0;
    l.prescaleX = std::max(1, ceilDiv(w, srcW));
    l.prescaleY = std::max(1, ceilDiv(h, srcH));
    return l;
}

// With 1920 x 1040 usable and aspect correction, the width allows 1904 / 320 = 5 and the height
// 976 / 240 = 4, so the answer is 4. It is at least 1, even where that does not fit.
int fittingScale(int usableW, int usableH, bool aspect) {
    int k = std::min((usableW - frameRoomW) / screenWidth,
                     (usableH - frameRoomH) / pictureBaseHeight(aspect));
    return std::max(k, 1);
}

bool isSoftwareRasterizer(const char* name) {
    if (!name) return false;
    for (const char* soft :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (std::strstr(name, soft)) return true;
    return false;
}

namespace {

// The renderer draws with the processor: itself a software renderer, or GL
// on a software rasterizer (what a virtual X server offers).
bool rendersInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // A renderer that cannot describe itself is treated as software, which makes open look for
    // another way.
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    // Matches the OpenGL ES renderers as well, whose names begin the same way; other accelerated
    // renderers are taken at their word.
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's GL context is current on this thread.
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned glRenderer = 0x1F01;
    return getString && isSoftwareRasterizer(reinterpret_cast<const char*>(getString(glRenderer)));
}

PixelPacker packerFor(const SDL_PixelFormat* f) {
    PixelPacker p;
    p.redShift = f->Rshift;
    p.greenShift = f->Gshift;
    p.blueShift = f->Bshift;
    // Every bit outside the three colours is set, so an alpha channel, if the format has one, is
    // fully opaque.
    p.opaque = ~(f->Rmask | f->Gmask | f->Bmask);
    return p;
}

} // namespace

// open may call this twice for one window, so whatever a new window needs is set here.
bool Video::createWindow(int w, int h, Uint32 flags, std::string& error) {
    window =
        SDL_CreateWindow("Zaxball", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    // Half the base size at the least; a canvasW of 0 means the game's own picture.
    SDL_SetWindowMinimumSize(window, (canvasW ? canvasW : screenWidth) / 2,
                             (canvasW ? canvasBaseH : pictureBaseHeight(aspect)) / 2);
    return true;
}

// Can be called ahead of open, which calls it again to no effect. The hints must be set before the
// renderer or the window surface is made, since SDL reads them then.
bool Video::connect(std::string& error) {
    if (connected) return true;
    // The game paces itself by the 70 Hz retrace; a vsync wait on present
    // would fight it. The window surface is the X server's own memory, not
    // a texture of a software GL.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    connected = true;
    return true;
}

bool Video::open(int scale, bool fullscreen, bool aspectCorrection, std::string& error) {
    aspect = aspectCorrection;
    if (!connect(error)) return false;
    int k = scale;
    // A scale of 0 or less asks for the largest that fits the first display, or 2 if its size is
    // unknown.
    if (k <= 0) {
        SDL_Rect usable;
        k = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? fittingScale(usable.w, usable.h, aspect)
                                                        : 2;
    }
    const int w = (canvasW ? canvasW : screenWidth) * k,
              h = (canvasW ? canvasBaseH : pictureBaseHeight(aspect)) * k;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!createWindow(w, h, flags, error)) {
        close();
        return false;
    }
    if (displayMayAccelerate(window)) {
        // Render targets are asked for first because drawWithRenderer enlarges the picture in one;
        // without them it still draws, but unfiltered.
        renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    if (renderer && rendersInSoftware(renderer)) {
        // A fresh window: one that had a GL renderer keeps its GL visual.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        SDL_DestroyWindow(window);
        window = nullptr;
        if (!createWindow(w, h, flags, error)) {
            close();
            return false;
        }
    }
    if (!renderer) {
        sender = std::make_unique<PictureSender>();
        // The other methods choose their path by whether sender is set, so one that did not start
        // must go.
        if (!sender->start(window, packer)) sender.reset();
    }
    if (!renderer && !sender) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        // The scaler writes whole 32-bit pixels, so only a surface with four bytes per pixel will
        // do.
        if (surface && surface->format->BytesPerPixel == 4) {
            packer = packerFor(surface->format);
        } else {
            // An unusual display: let SDL's own software renderer cope.
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer) {
                error = SDL_GetError();
                close();
                return false;
            }
        }
    }
    if (renderer) {
        packer = PixelPacker{}; // ARGB8888 textures
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }
    SDL_ShowCursor(SDL_DISABLE); // over the window only
    return true;
}

// Each member is tested, so this also cleans up after an open that failed halfway.
void Video::close() {
    // The sender draws into the window: it stops first.
    if (sender) sender->stop();
    // Textures go before their renderer, which would free them itself and leave these pointers
    // dangling.
    if (enlarged) SDL_DestroyTexture(enlarged);
    if (source) SDL_DestroyTexture(source);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    enlarged = source = nullptr;
    renderer = nullptr;
    window = nullptr;
    if (connected) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // A second close then does not quit the subsystem twice, and a later open connects anew.
    connected = false;
}

// Returns whether anything was drawn.
bool Video::show(Screen& s) {
    // Asked even when stale, so that the tracker's copy and the game's row marks stay up to date.
    tracker.changes(s, changed);
    bool any = std::find(changed.begin(), changed.end(), true) != changed.end();
    if (!any && !stale) return false;
    // When stale, shown may hold something other than the last screen, such as an overlay, so all
    // of it is packed again.
    screenPixels(s, packer, shown, stale ? nullptr : &changed);
    if (renderer)
        drawWithRenderer();
    else
        drawIntoSurface(stale);
    stale = false;
    return true;
}

void Video::showPixels(const PixelImage& image) {
    shown = image;
    redraw();
}

// Reads sourceW and sourceH, so both drawing paths set these before they call it.
PictureLayout Video::layoutFor(int outW, int outH) const {
    if (canvasW) return layoutCanvas(outW, outH, sourceW, sourceH, canvasW, canvasBaseH);
    return layoutPicture(outW, outH, sourceW, sourceH, aspect);
}

void Video::redraw() {
    // Nothing has been shown yet.
    if (shown.width == 0) return;
    if (renderer)
        drawWithRenderer();
    else
        drawIntoSurface(true);
    stale = false;
}

void Video::drawWithRenderer() {
    talked = true;
    // The picture changes size between the graphics and the text screen, and the texture must
    // match it.
    if (!source || sourceW != shown.width || sourceH != shown.height) {
        if (source) SDL_DestroyTexture(source);
        source = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   shown.width, shown.height);
        if (!source) return;
        SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
        sourceW = shown.width;
        sourceH = shown.height;
    }
    // The pitch is in bytes, four per pixel.
    SDL_UpdateTexture(source, nullptr, shown.pixels.data(), shown.width * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    PictureLayout layout = layoutFor(outW, outH);
    SDL_Texture* picture = source;
    // Sharp bilinear in two steps: a nearest copy to a whole multiple at least as large as the
    // output, then a linear one down to it, so that only the borders between pixels are softened.
    // 320 x 200 shown at 1280 x 960 goes through a texture of 1280 x 1000.
    if (layout.filtered && SDL_RenderTargetSupported(renderer)) {
        int w = sourceW * layout.prescaleX, h = sourceH * layout.prescaleY;
        if (!enlarged || enlargedW != w || enlargedH != h) {
            if (enlarged) SDL_DestroyTexture(enlarged);
            enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, w, h);
            if (enlarged) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
            enlargedW = w;
            enlargedH = h;
        }
        // If this fails, picture is still the source and is stretched directly, with nearest
        // sampling.
        if (enlarged && SDL_SetRenderTarget(renderer, enlarged) == 0) {
            SDL_RenderCopy(renderer, source, nullptr, nullptr);
            // Back to the window before anything is drawn for it.
            SDL_SetRenderTarget(renderer, nullptr);
            picture = enlarged;
        }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // The whole output is painted for even one changed row, since the back buffer's contents are
    // undefined after a present.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, picture, nullptr, &layout.dest);
    SDL_RenderPresent(renderer);
}

// Returns true when the layout was made anew. The caller must then draw everything, as the rows
// already on the window are in the wrong place.
bool Video::mapTo(int w, int h) {
    if (mappedW == w && mappedH == h && sourceW == shown.width && sourceH == shown.height)
        return false;
    // Before layoutFor, which reads them.
    sourceW = shown.width;
    sourceH = shown.height;
    mapped = layoutFor(w, h).dest;
    xs = sharpBilinear(shown.width, mapped.w);
    ys = sharpBilinear(shown.height, mapped.h);
    mappedW = w;
    mappedH = h;
    return true;
}

// Draws into the game's own picture and hands it to the sender: no word
// with the display here, so the game's thread never waits for it.
void Video::drawForSender(bool whole) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (mapTo(w, h)) whole = true;
    // Will point to the rows that this frame, last drawn some pictures ago, does not have yet.
    RowSet* lacking = nullptr;
    Frame& f = sender->frames.drawing(w, h, lacking);
    std::uint32_t* picture = f.pixels.data() + static_cast<std::size_t>(mapped.y) * w + mapped.x;
    // handRows collects what the window needs, counted from the window's top; drawRows below is
    // what this frame needs, which can be more.
    handRows.clear(h);
    if (whole) {
        handRows.all = true;
    } else {
        for (auto [y0, y1] : outputRuns(changed, ys))
            handRows.add(mapped.y + y0, mapped.y + y1);
        if (handRows.empty()) return; // the window shows it already
    }
    // The black borders are part of the frame too, so one that lacks everything is filled before
    // the picture is drawn.
    if (whole || lacking->all) {
        std::fill(f.pixels.begin(), f.pixels.end(), packer.pack(0, 0, 0));
        scaleRows(shown, xs, ys, 0, mapped.h, picture, w);
    } else {
        // The rows that changed, and those this picture missed while the
        // other two were drawn.
        drawRows = *lacking;
        drawRows.add(handRows);
        for (auto [y0, y1] : drawRows.runs(h)) {
            // From window rows to picture rows, cut to the picture: with mapped.y = 60, the run
            // [50, 70) becomes [0, 10). A run wholly in the border comes out empty and is skipped.
            y0 = std::max(y0, mapped.y) - mapped.y;
            y1 = std::min(y1, mapped.y + mapped.h) - mapped.y;
            if (y0 < y1) scaleRows(shown, xs, ys, y0, y1, picture, w);
        }
    }
    // Only the newly changed rows are named; the ones this frame was catching up on went out with
    // earlier frames.
    sender->frames.handOver(handRows);
    ++handedOver;
}

void Video::drawIntoSurface(bool whole) {
    if (sender) return drawForSender(whole);
    talked = true;
    // Fetched for every draw, because SDL makes a new surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    PixelPacker wanted = packerFor(surface->format);
    if (wanted.redShift != packer.redShift || wanted.greenShift != packer.greenShift ||
        wanted.blueShift != packer.blueShift || wanted.opaque != packer.opaque) {
        packer = wanted; // the format changed under us: right from the next frame
        // shown is still packed in the old format; with no valid copy, the next show packs every
        // row again.
        tracker.valid = false;
        whole = true;
    }
    if (mapTo(surface->w, surface->h)) whole = true;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* base = static_cast<std::uint32_t*>(surface->pixels);
    // SDL gives the pitch in bytes, while scaleRows counts in pixels.
    const int pitch = surface->pitch / 4;
    std::uint32_t* picture = base + static_cast<std::size_t>(mapped.y) * pitch + mapped.x;
    if (whole) {
        // Clears the borders around the picture as well, where an earlier layout may have left
        // pixels.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        scaleRows(shown, xs, ys, 0, mapped.h, picture, pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window);
        return;
    }
    std::vector<SDL_Rect> rects;
    for (auto [y0, y1] : outputRuns(changed, ys)) {
        scaleRows(shown, xs, ys, y0, y1, picture, pitch);
        // One rectangle per run, as wide as the picture; the borders have not changed and are not
        // sent.
        rects.push_back(SDL_Rect{mapped.x, mapped.y + y0, mapped.w, y1 - y0});
    }
    // The surface must be unlocked before SDL copies it to the window.
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
}

// Returns whether the switch was made. On success stale is set, so that the next show fills the
// window at its new size.
bool Video::toggleFullscreen() {
    talked = true;
    if (!window) return false;
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (displayHasWindowManager(window)) {
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        stale = true;
        return true;
    }
    // Without a window manager nobody resizes the window to the screen: SDL
    // would mark it fullscreen and go on drawing a cropped picture into the
    // window as it was.
    SDL_Rect screenArea;
    if (!full) {
        // Remembered while still windowed, as the way back needs this place and size.
        SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
        SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screenArea) != 0) return false;
    }
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!placeWindowUnmanaged(window, full ? windowedPlace : screenArea)) {
        // The window could not be moved, so SDL's fullscreen flag is put back to match it.
        SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return false;
    }
    stale = true;
    return true;
}

void Video::showWithOverlay(const Screen& s, const OverlayBox& box) {
    screenPixels(s, packer, shown);
    // The overlay is laid out for a picture 320 wide. On the 640 wide text screen k is 2, so its
    // point (10, 5) covers columns 20 and 21 of rows 10 and 11.
    const int k = std::max(1, shown.width / screenWidth);
    drawOverlay(box, [&](int x, int y, Rgb c) {
        const std::uint32_t p = packer.pack(c.r, c.g, c.b);
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                int px = x * k + i, py = y * k + j;
                // Parts of the box outside the picture are cut off.
                if (px >= 0 && py >= 0 && px < shown.width && py < shown.height)
                    shown.pixels[static_cast<std::size_t>(py) * shown.width + px] = p;
            }
    });
    // The overlay was drawn over shown, which therefore no longer matches what the tracker
    // remembers.
    tracker.valid = false;
    redraw();
    // After redraw, which clears it: the next show must remove the overlay even if the game drew
    // nothing.
    stale = true;
}

// Turns a point in window units into a pixel of the 320 x 200 picture; in the borders it returns
// false and leaves x and y alone. In a 640 x 480 window with 1280 x 960 drawable pixels and aspect
// correction, (320, 240) becomes (640, 480) and then pixel (160, 100).
bool Video::picturePoint(int windowX, int windowY, int& x, int& y) const {
    if (!window) return false;
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(window, &winW, &winH);
    if (renderer) {
        SDL_GetRendererOutputSize(renderer, &outW, &outH);
    } else if (sender) {
        SDL_GetWindowSizeInPixels(window, &outW, &outH);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
        outW = surface->w;
        outH = surface->h;
    }
    if (winW <= 0 || winH <= 0 || outW <= 0 || outH <= 0) return false;
    // High-density displays have more drawable pixels than window units.
    const double px = static_cast<double>(windowX) * outW / winW;
    const double py = static_cast<double>(windowY) * outH / winH;
    SDL_Rect d = layoutPicture(outW, outH, screenWidth, screenHeight, aspect).dest;
    if (px < d.x || py < d.y || px >= d.x + d.w || py >= d.y + d.h) return false;
    x = static_cast<int>((px - d.x) * screenWidth / d.w);
    y = static_cast<int>((py - d.y) * screenHeight / d.h);
    return true;
}

void Video::setAspect(bool on) {
    if (aspect == on) return;
    aspect = on;
    mappedW = mappedH = 0; // the surface path lays the picture out again
    if (window) SDL_SetWindowMinimumSize(window, screenWidth / 2, pictureBaseHeight(aspect) / 2);
    // Nothing is drawn here; the next show does it, and the renderer path works out its layout on
    // every draw anyway.
    stale = true;
}

} // namespace zax
