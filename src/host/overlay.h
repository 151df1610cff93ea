#pragma once
// Boxes of text a host draws over the game's picture: its quick menu, a
// notice such as "waiting for the other player". They are drawn in the
// game's 8 x 8 font and the colours of the default palette onto the host's
// own copy of the picture, never into the frame buffer, so the game cannot
// see them. Positions are in the 320 x 200 picture's pixels; a host whose
// picture is larger (the 640 x 400 text screen) draws every pixel as a
// square of pixels.
#include <functional>
#include <string>
#include <vector>

#include "host/render.h"
#include "video/screen.h"

namespace zax {

// The palette entries a box uses (the default palette: the game's own
// fades and glows never touch these).
namespace overlayColour {
constexpr int background = 1; // blue
constexpr int border = 15;    // white
constexpr int text = 7;       // light grey
constexpr int title = 14;     // yellow
constexpr int selected = 15;  // the chosen line: white on cyan
constexpr int selectedBackground = 3;
constexpr int dim = 8;     // a line that cannot be chosen
constexpr int footer = 11; // cyan
} // namespace overlayColour

struct OverlayLine {
    std::string text;
    bool choosable = true;
};

struct OverlayBox {
    std::string title;              // above the lines, centred; may be empty
    std::vector<OverlayLine> lines; // at most 40 - 4 characters are shown
    int selected = -1;              // the highlighted line, -1 for none
    std::string footer;             // below the lines, dimmed; may be empty
};

constexpr int overlayGlyph = 8;      // pixels of a character cell
constexpr int overlayLinePitch = 10; // from one line of a box to the next

// Where a box goes: centred on the picture, in whole character cells.
struct OverlayLayout {
    int x = 0, y = 0, width = 0, height = 0; // the box, border included
    int firstLineY = 0;                      // the top of lines[0]
    int textX = 0;                           // the left of the lines' text
};
OverlayLayout layoutOverlay(const OverlayBox& box);

// The line under a point of the picture (320 x 200 pixels), -1 for none.
int overlayLineAt(const OverlayBox& box, int x, int y);

// Draws the box, calling `plot` for every pixel it covers in the picture's
// 320 x 200 coordinates.
void drawOverlay(const OverlayBox& box, const std::function<void(int x, int y, Rgb colour)>& plot);

// The same onto an RGB picture of the screen (320 x 200, or 640 x 400).
void drawOverlay(const OverlayBox& box, RgbImage& image);

} // namespace zax
