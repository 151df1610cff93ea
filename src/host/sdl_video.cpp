/*
 * Opens the game's window and draws pictures into it through an SDL renderer. show() stores the
 * picture it is given in `shown` and calls redraw(), unless nothing differs and `stale` is not
 * set. redraw() uploads `shown` to the source texture, asks layoutPicture() for its place in the
 * present output, enlarges it by way of a second texture where filtering is needed, and presents
 * the result. Both textures are kept between pictures and remade when their sizes change. Until
 * open() has made a renderer, redraw() returns without drawing.
 */
#include "host/sdl_video.h"

#include <algorithm>

#include "video/screen.h"

namespace zax {

namespace {

constexpr int frameRoomW = 16; // what a window frame and a desktop panel take
constexpr int frameRoomH = 64;

int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

} // namespace

int pictureBaseHeight(bool aspect) {
    return aspect ? 240 : screenHeight;
}

// Integer division finds the largest whole multiple k that fits both ways. With aspect correction
// a 1920 x 1080 output gives min(6, 4) = 4, so the picture is 1280 x 960 at (320, 60). A 320 x 200
// source then gets the factors 4 and 5: it is enlarged to 1280 x 1000 and filtered down to 960
// rows.
PictureLayout layoutPicture(int outW, int outH, int srcW, int srcH, bool aspect) {
    PictureLayout l;
    const int baseW = screenWidth, baseH = pictureBaseHeight(aspect);
    // A drawable of zero size would otherwise give an empty picture.
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    int k = std::min(outW / baseW, outH / baseH);
    int w, h;
    if (k >= 1) {
        w = baseW * k;
        // Below one multiple the narrower direction decides. Cross-multiplying compares the two
        // shapes without fractions: 300 x 300 with aspect correction has 72000 <= 96000, so the
        // full width is used and the height is 225.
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
    // Rounding up keeps the enlarged picture at least as large as the final one, so the filtered
    // step only ever shrinks it.
    l.prescaleX = std::max(1, ceilDiv(w, srcW));
    l.prescaleY = std::max(1, ceilDiv(h, srcH));
    return l;
}

int fittingScale(int usableW, int usableH, bool aspect) {
    int k = std::min((usableW - frameRoomW) / screenWidth,
                     (usableH - frameRoomH) / pictureBaseHeight(aspect));
    return std::max(k, 1);
}

bool Video::open(int scale, bool fullscreen, bool aspectCorrection, std::string& error) {
    aspect = aspectCorrection;
    // The game paces itself by the 70 Hz retrace; a vsync wait on present
    // would fight it.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    int k = scale;
    // A scale of zero or less asks for the largest that fits the desktop; 2 is used when the
    // desktop's size cannot be had.
    if (k <= 0) {
        SDL_Rect usable;
        k = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? fittingScale(usable.w, usable.h, aspect)
                                                        : 2;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("Zaxball", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              screenWidth * k, pictureBaseHeight(aspect) * k, flags);
    if (!window) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // A renderer that can draw into textures comes first, since the enlarging step in redraw()
    // needs one; the later tries accept less.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = SDL_GetError();
        // close() copes with a half-opened window and also gives back the video subsystem started
        // above.
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window, screenWidth / 2, pictureBaseHeight(aspect) / 2);
    SDL_ShowCursor(SDL_DISABLE); // over the window only
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return true;
}

// Textures belong to the renderer and the renderer to the window, so they go in that order.
void Video::close() {
    if (enlarged) SDL_DestroyTexture(enlarged);
    if (source) SDL_DestroyTexture(source);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    enlarged = source = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Video::show(RgbImage image) {
    if (!stale && image.width == shown.width && image.height == shown.height &&
        image.rgb == shown.rgb)
        return;
    shown = std::move(image);
    redraw();
}

void Video::redraw() {
    if (!renderer || shown.width == 0) return;
    if (!source || sourceW != shown.width || sourceH != shown.height) {
        if (source) SDL_DestroyTexture(source);
        source = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   shown.width, shown.height);
        // `stale` is left as it was here, so a redraw that was due is still due.
        if (!source) return;
        SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
        sourceW = shown.width;
        sourceH = shown.height;
    }
    SDL_UpdateTexture(source, nullptr, shown.rgb.data(), shown.width * 3);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    PictureLayout layout = layoutPicture(outW, outH, sourceW, sourceH, aspect);
    SDL_Texture* picture = source;
    // Without render targets, or if the enlarged texture cannot be made, the source is stretched
    // straight to its place with nearest-neighbour sampling.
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
        if (enlarged && SDL_SetRenderTarget(renderer, enlarged) == 0) {
            SDL_RenderCopy(renderer, source, nullptr, nullptr);
            // The target must go back to the window before the borders and the picture are drawn.
            SDL_SetRenderTarget(renderer, nullptr);
            picture = enlarged;
        }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, picture, nullptr, &layout.dest);
    SDL_RenderPresent(renderer);
    stale = false;
}

void Video::toggleFullscreen() {
    if (!window) return;
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The output changes size while the picture may not, so the next show() must not skip it.
    stale = true;
}

} // namespace zax
