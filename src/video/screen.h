#pragma once
// The machine's screen: frame buffer, palette and text state, as plain memory
// and plain procedures.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zax {

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int textColumnsGraphics = 40;
constexpr int textColumnsText = 80;
constexpr int textRows = 25;

enum class ScreenMode : std::uint8_t { text, graphics };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A stored sprite image: 16-bit width x 8, 16-bit height, then the pixels.
// A sprite slot is a Sprite of fixed capacity, zero until filled.
struct Sprite {
    std::vector<std::uint8_t> bytes;
    int width() const;
    int height() const;
};
Sprite makeSprite(int w, int h, const std::vector<std::uint8_t>& pixels);

struct Screen {
    ScreenMode mode = ScreenMode::text;
    std::array<std::uint8_t, screenWidth * screenHeight> frameBuffer{};
    // The rows drawing has written since the window last looked (it clears
    // them), so that it compares only those with what it showed.
    std::array<bool, screenHeight> drawnRows{};
    std::array<Rgb, 256> palette{};
    int cursorRow = 1;
    int cursorColumn = 1;
    int textColour = 7;
    std::array<std::uint8_t, textColumnsText * textRows> textChars{};
    std::array<std::uint8_t, textColumnsText * textRows> textColours{};
};

extern Screen screen;

// Back to the screen of a freshly started program (text mode).
void resetScreen();

// Modes and drawing. Whatever writes frameBuffer marks the rows it wrote.
inline void markRowsDrawn(int y1, int y2) {
    for (int y = y1 < 0 ? 0 : y1; y <= y2 && y < screenHeight; ++y)
        screen.drawnRows[y] = true;
}
void setGraphicsMode();
void setTextMode();
void clearScreen();
void setPixel(int x, int y, int colour);
// Palette index of a pixel, -1 off the screen. Inline: the ball reads many a frame.
inline int getPixel(int x, int y) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(screenWidth) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(screenHeight))
        return -1;
    return screen.frameBuffer[y * screenWidth + x];
}
void drawRect(int x1, int y1, int x2, int y2, int colour);
void fillRect(int x1, int y1, int x2, int y2, int colour);
void putSprite(int x, int y, const Sprite& sprite);
Sprite captureSprite(int x1, int y1, int x2, int y2);
void setPaletteColour(int index, int r, int g, int b);
Rgb getPaletteColour(int index);
const std::array<Rgb, 256>& defaultPalette();

// Text.
void setTextColour(int colour);
void setCursor(int row, int column);
void writeText(const std::string& s);
void writeLine(const std::string& s);
void writeNumber(long n);
void writeNumberLine(long n);
void writeField(long n, int width);
void writeFieldLine(long n, int width);
// The screen read back as 25 rows of text (see the state report).
std::vector<std::string> screenTextRows();

} // namespace zax
