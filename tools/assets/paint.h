#pragma once
// Small drawing helpers on the engine's screen, for making the game's art.
// Every picture and sprite is painted on the frame buffer with the engine's
// own primitives and then captured or saved whole.
#include <string>
#include <utility>
#include <vector>

#include "video/screen.h"

namespace zax::art {

// A pixel map: one string per row, one character per pixel; '.' leaves the
// pixel alone, other characters are looked up in the legend.
using PixelMap = std::vector<std::string>;
using Legend = std::vector<std::pair<char, int>>;
void stampMap(int x, int y, const PixelMap& map, const Legend& legend);

// A fresh black graphics screen with the default palette.
void blankScreen();

// Text written with the engine's font, then enlarged: each pixel of the glyphs
// becomes a scale x scale square in the colour rowColours[glyph row] (8 entries).
// The text cells used for the drawing are cleared again afterwards.
void bigText(int x, int y, const std::string& text, int scale, const std::vector<int>& rowColours);
// The outline and shadow of bigText: every pixel within `reach` of a glyph
// pixel (enlarged) that is not a glyph pixel itself takes `colour`.
void bigTextOutline(int x, int y, const std::string& text, int scale, int reach, int colour);

// Text at a pixel position in one colour, glyph pixels only (no cell background).
void inkText(int x, int y, const std::string& text, int colour);

// A deterministic pseudo-random integer 0..n-1 (the engine's generator).
int randomBelow(int n);

// A filled disc and a horizontal span, clipped to the screen.
void fillDisc(int cx, int cy, int r, int colour);
void hLine(int x1, int x2, int y, int colour);

} // namespace zax::art
