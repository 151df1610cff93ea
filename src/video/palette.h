#pragma once
// Palette fades and the glow cycling of entries 252..254.
#include <array>

namespace zax {

struct PaletteEntry {
    int red = 0, green = 0, blue = 0;
};
using PaletteTable = std::array<PaletteEntry, 256>;

extern PaletteTable savedPalette;
extern PaletteTable workPalette;

// The levels of entries 253 (red), 254 (green) and 252 (blue) while they glow.
struct GlowLevels {
    int glowRed = 0;
    int glowGreen = 0;
    int glowBlue = 0;
};
extern GlowLevels glow;

// The levels loadSprites starts the glow with; never reset between games.
void setGlowStartValues();

// FadeMode: 0 all components, 1 green+blue, 2 red+blue, 3 red+green,
// 4 blue, 5 green, 6 red, anything else none.
void fadeOut(int mode, int first, int last, PaletteTable& work, PaletteTable& saved);
void fadeIn(int mode, int first, int last, PaletteTable& work, PaletteTable& saved);
void fadeToWhite(int mode, int first, int last, PaletteTable& work, PaletteTable& saved);
void fadeFromWhite(int mode, int first, int last, PaletteTable& work, PaletteTable& saved);

// The whole palette with mode 0, as every screen of the game fades.
void fadeOutAll();
void fadeInAll();
void fadeToWhiteAll();
void fadeFromWhiteAll();

void cycleGlow();

} // namespace zax
