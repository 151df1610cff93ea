#pragma once
// Scaling the screen on the processor, for displays without a graphics
// processor behind them (a software renderer, a virtual X server): the same
// "sharp bilinear" picture the renderer path makes (see sdl_video.h), drawn
// row by row so that only the rows that changed since the last frame are
// drawn and sent to the display again.
#include <array>
#include <cstdint>
#include <vector>

#include "video/screen.h"

namespace zax {

// 32-bit pixels whose four bytes are independent 8-bit channels.
struct PixelImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool operator==(const PixelImage&) const = default;
};

// Packs 8-bit red, green and blue into the display's pixel format.
struct PixelPacker {
    int redShift = 16, greenShift = 8, blueShift = 0;
    std::uint32_t opaque = 0xFF000000u; // alpha or unused bits set
    std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        return opaque | std::uint32_t{r} << redShift | std::uint32_t{g} << greenShift |
               std::uint32_t{b} << blueShift;
    }
};

// The screen as the display shows it: the 320 x 200 picture through the
// palette, or the 80 x 25 text screen in 8 x 16 cells (640 x 400). With
// `rows`, only the marked rows of a picture already of the right size.
void screenPixels(const Screen& s, const PixelPacker& packer, PixelImage& out,
                  const std::vector<bool>* rows = nullptr);

// What was last shown of the screen, to tell what changed since.
struct ScreenTracker {
    bool valid = false;
    ScreenMode mode = ScreenMode::text;
    decltype(Screen::frameBuffer) frameBuffer{};
    decltype(Screen::palette) palette{};
    decltype(Screen::textChars) textChars{};
    decltype(Screen::textColours) textColours{};
    // For each row of the picture, the set of palette entries it uses.
    std::array<std::array<std::uint64_t, 4>, screenHeight> rowColours{};

    // The rows of the screen's image that look different now (pixels
    // changed, or drawn in a palette entry that changed), and remembers
    // the screen as shown. Only rows the game marked as drawn are compared;
    // the marks are cleared. The text screen changes as a whole.
    std::vector<bool> changes(Screen& s);
    // The same into `rows`, which keeps its storage from call to call: the
    // host asks several times a refresh period, mostly to hear "nothing".
    void changes(Screen& s, std::vector<bool>& rows);
};

// For each output pixel along one axis: the source pixel, and the weight
// (0..256) with which the next source pixel is mixed in.
struct AxisMap {
    std::vector<int> first;
    std::vector<std::uint16_t> weight;
    int factor = 0; // a whole enlargement with nothing mixed, else 0
};
// The source is first enlarged by the smallest whole factor that reaches
// the output size (nearest neighbour), then resampled linearly to it.
AxisMap sharpBilinear(int sourceSize, int outputSize);

// Draws the output rows [y0, y1) of `image` scaled by the maps into `out`
// (row y at out + y * pitch, in pixels).
void scaleRows(const PixelImage& image, const AxisMap& xs, const AxisMap& ys, int y0, int y1,
               std::uint32_t* out, int pitch);

// The output rows that show any of the marked source rows, as runs
// [begin, end).
std::vector<std::pair<int, int>> outputRuns(const std::vector<bool>& sourceRows, const AxisMap& ys);

} // namespace zax
