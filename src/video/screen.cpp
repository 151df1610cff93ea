/*
 * Holds the emulated display in one global: the mode, frame buffer, text cells, palette and
 * cursor. Shape and sprite functions write the frame buffer, raise error 5 outside graphics mode
 * and mark the rows they touch as drawn. Text passes through writeText, which places the cursor
 * and wraps, to drawCharacter, which fills a text cell or paints a glyph depending on the mode.
 * screenTextRows goes the other way and reads the characters back from either.
 */
#include "video/screen.h"

#include <algorithm>
#include <unordered_map>

#include "base/errors.h"
#include "video/font.h"

namespace zax {

Screen screen;

namespace {

std::array<Rgb, 256> buildDefaultPalette() {
    std::array<Rgb, 256> p{};
    const Rgb standard[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                              {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                              {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                              {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::copy(std::begin(standard), std::end(standard), p.begin());
    const std::uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        p[16 + i] = {grey[i], grey[i], grey[i]};
    // Nine hue wheels of 24 entries: three brightnesses, three saturations each.
    // Each wheel runs blue, magenta, red, yellow, green, cyan, back to blue.
    const std::uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int w = 0; w < 9; ++w) {
        const auto* l = levels[w];
        // The 16 standard colours and 16 greys come first, so wheel 3 starts at 32 + 72 = 104.
        // Nine wheels end at entry 247; 248..255 stay black.
        Rgb* e = &p[32 + 24 * w];
        // Each sixth of the wheel has four entries and leaves its fifth level to the start of the
        // next, so no colour appears twice in a row. Entry 109, for example, is e[5] of wheel 3:
        // red 28, green 0, blue 21, one step from magenta towards red.
        for (int i = 0; i < 4; ++i) {
            e[i] = {l[i], l[0], l[4]};          // blue -> magenta: red rises
            e[4 + i] = {l[4], l[0], l[4 - i]};  // magenta -> red: blue falls
            e[8 + i] = {l[4], l[i], l[0]};      // red -> yellow: green rises
            e[12 + i] = {l[4 - i], l[4], l[0]}; // yellow -> green: red falls
            e[16 + i] = {l[0], l[4], l[i]};     // green -> cyan: blue rises
            e[20 + i] = {l[0], l[4 - i], l[4]}; // cyan -> blue: green falls
        }
    }
    return p;
}

int rowWidth() {
    return screen.mode == ScreenMode::graphics ? textColumnsGraphics : textColumnsText;
}

void requireGraphics() {
    if (screen.mode != ScreenMode::graphics) raiseError(5);
}

// Nothing scrolls: the row may pass the last one, and drawCharacter then shows nothing until the
// cursor is moved back.
void lineBreak() {
    screen.cursorColumn = 1;
    ++screen.cursorRow;
}

void drawCharacter(unsigned char c) {
    int row = screen.cursorRow, col = screen.cursorColumn;
    if (row < 1 || row > textRows) return; // below the last row: nothing shows
    if (screen.mode == ScreenMode::text) {
        int i = (row - 1) * textColumnsText + (col - 1);
        screen.textChars[i] = c;
        screen.textColours[i] = static_cast<std::uint8_t>(screen.textColour & 15);
        return;
    }
    // Graphics text is opaque: the glyph's clear pixels are written as colour 0, which wipes what
    // was under the cell. The colour is a full palette index here, while text mode keeps its low
    // four bits. Row 2, column 3 paints the 8 x 8 pixels from x 16, y 8.
    const unsigned char* glyph = glyphFor(c);
    auto colour = static_cast<std::uint8_t>(screen.textColour);
    std::uint8_t* cell = &screen.frameBuffer[(row - 1) * 8 * screenWidth + (col - 1) * 8];
    markRowsDrawn((row - 1) * 8, (row - 1) * 8 + 7);
    for (int y = 0; y < 8; ++y, cell += screenWidth)
        for (int x = 0; x < 8; ++x)
            cell[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
}

// A number that is not negative gets a space where the minus would stand, and both kinds end with
// a space: 42 becomes " 42 " and -7 becomes "-7 ".
std::string numberText(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    return (n < 0 ? "-" : " ") + digits + " ";
}

} // namespace

// The header stores the width in bits, eight per pixel, so 20 pixels are stored as 160. The word
// is signed, and a value from 0x8000 up can come out negative; putSprite refuses that.
int Sprite::width() const {
    if (bytes.size() < 4) return 0;
    return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8) / 8;
}

int Sprite::height() const {
    if (bytes.size() < 4) return 0;
    return static_cast<std::int16_t>(bytes[2] | bytes[3] << 8);
}

// Pixels go in row by row from the top; missing ones stay 0 and extra ones are dropped. The width
// must not exceed 4,095, as 4,096 x 8 no longer fits the signed word that width() reads.
Sprite makeSprite(int w, int h, const std::vector<std::uint8_t>& pixels) {
    Sprite s;
    s.bytes.resize(4 + static_cast<std::size_t>(w) * h);
    int bits = w * 8;
    s.bytes[0] = bits & 255;
    s.bytes[1] = (bits >> 8) & 255;
    s.bytes[2] = h & 255;
    s.bytes[3] = (h >> 8) & 255;
    std::copy_n(pixels.begin(), std::min(pixels.size(), s.bytes.size() - 4), s.bytes.begin() + 4);
    return s;
}

const std::array<Rgb, 256>& defaultPalette() {
    static const std::array<Rgb, 256> p = buildDefaultPalette();
    return p;
}

void resetScreen() {
    screen = Screen{};
    screen.textChars.fill(' ');
    screen.textColours.fill(7);
}

void setGraphicsMode() {
    screen.mode = ScreenMode::graphics;
    screen.frameBuffer.fill(0);
    markRowsDrawn(0, screenHeight - 1);
    screen.palette = defaultPalette();
    screen.textColour = 15;
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

// The frame buffer and palette keep their contents here; setGraphicsMode is what resets them.
void setTextMode() {
    screen.mode = ScreenMode::text;
    screen.textChars.fill(' ');
    screen.textColours.fill(7);
    screen.textColour = 7;
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

// The palette and the text colour stay as they were, unlike in a mode change.
void clearScreen() {
    if (screen.mode == ScreenMode::graphics) {
        screen.frameBuffer.fill(0);
        markRowsDrawn(0, screenHeight - 1);
    } else {
        screen.textChars.fill(' ');
        screen.textColours.fill(7);
    }
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

// A point off the screen is ignored without an error, and a colour above 255 keeps its low byte.
void setPixel(int x, int y, int colour) {
    requireGraphics();
    if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight) return;
    screen.frameBuffer[y * screenWidth + x] = static_cast<std::uint8_t>(colour);
    screen.drawnRows[y] = true;
}

// Both corners are included and may come in any order. The part outside the screen is cut off.
void fillRect(int x1, int y1, int x2, int y2, int colour) {
    requireGraphics();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Has to come before the clamps, which would leave the ends crossed: x from -9 to -5 would
    // become 0 to -5.
    if (x2 < 0 || y2 < 0 || x1 >= screenWidth || y1 >= screenHeight) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, screenWidth - 1);
    y2 = std::min(y2, screenHeight - 1);
    auto c = static_cast<std::uint8_t>(colour);
    for (int y = y1; y <= y2; ++y)
        std::fill_n(&screen.frameBuffer[y * screenWidth + x1], x2 - x1 + 1, c);
    markRowsDrawn(y1, y2);
}

// Four fills one pixel thick, each clipped separately, so a frame partly off the screen shows the
// edges that remain on it.
void drawRect(int x1, int y1, int x2, int y2, int colour) {
    requireGraphics();
    fillRect(x1, y1, x2, y1, colour);
    fillRect(x1, y2, x2, y2, colour);
    fillRect(x1, y1, x1, y2, colour);
    fillRect(x2, y1, x2, y2, colour);
}

void putSprite(int x, int y, const Sprite& sprite) {
    requireGraphics();
    int w = sprite.width(), h = sprite.height();
    // A sprite is not clipped: if one pixel would fall outside, error 5 is raised and nothing is
    // drawn. At x 300 a width of 20 ends at 319 and is the widest that fits on a 320-pixel row. A
    // zeroed slot has size 0 x 0 and draws nothing.
    if (w < 0 || h < 0 || x < 0 || y < 0 || x + w - 1 >= screenWidth || y + h - 1 >= screenHeight) {
        raiseError(5);
        return;
    }
    // A slot never holds more than its bytes; a header claiming more draws nothing.
    if (static_cast<std::size_t>(w) * h + 4 > sprite.bytes.size()) return;
    const std::uint8_t* src = sprite.bytes.data() + 4;
    // Colour 0 is copied like any other, so the sprite's whole rectangle replaces what was there.
    for (int k = 0; k < h; ++k, src += w)
        std::copy_n(src, w, &screen.frameBuffer[(y + k) * screenWidth + x]);
    markRowsDrawn(y, y + h - 1);
}

// Returns a sprite that putSprite can draw again, with both corners included. A negative result
// from getPixel is stored as colour 0.
Sprite captureSprite(int x1, int y1, int x2, int y2) {
    requireGraphics();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            pixels.push_back(static_cast<std::uint8_t>(std::max(0, getPixel(x, y))));
    return makeSprite(w, h, pixels);
}

// Levels wrap rather than clamp: 64 becomes 0, so callers must stay within 0..63. An index outside
// 0..255 changes nothing, and getPaletteColour returns a default Rgb for one.
void setPaletteColour(int index, int r, int g, int b) {
    if (index < 0 || index > 255) return;
    screen.palette[index] = {static_cast<std::uint8_t>(r & 63), static_cast<std::uint8_t>(g & 63),
                             static_cast<std::uint8_t>(b & 63)};
}

Rgb getPaletteColour(int index) {
    return (index < 0 || index > 255) ? Rgb{} : screen.palette[index];
}

void setTextColour(int colour) {
    screen.textColour = colour;
}

// A position outside the current mode's rows and columns raises error 5 and leaves the cursor
// where it was.
void setCursor(int row, int column) {
    if (row < 1 || row > textRows || column < 1 || column > rowWidth()) {
        raiseError(5);
        return;
    }
    screen.cursorRow = row;
    screen.cursorColumn = column;
}

void writeText(const std::string& s) {
    int width = rowWidth();
    int room = width - (screen.cursorColumn - 1);
    // Text that does not fit in the rest of the row moves whole to the next one. On a 40-column
    // row with the cursor at 35 there is room for 6 characters, so 7 start a new row. At column 1
    // there is nothing to gain, and longer text is split at the row's end.
    if (static_cast<int>(s.size()) > room && screen.cursorColumn != 1) lineBreak();
    for (unsigned char c : s) {
        // The break waits for the next character, so text that exactly fills a row leaves the
        // cursor just past it, and writeLine then adds one break, not two.
        if (screen.cursorColumn > width) lineBreak();
        drawCharacter(c);
        ++screen.cursorColumn;
    }
}

void writeLine(const std::string& s) {
    writeText(s);
    lineBreak();
}

void writeNumber(long n) {
    writeText(numberText(n));
}
void writeNumberLine(long n) {
    writeLine(numberText(n));
}

// Right-aligned, without the sign space and trailing space of writeNumber: 42 in width 5 gets
// three spaces before it. A number wider than the field is written in full.
void writeField(long n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
    writeText(digits);
}

void writeFieldLine(long n, int width) {
    writeField(n, width);
    lineBreak();
}

std::vector<std::string> screenTextRows() {
    std::vector<std::string> rows;
    if (screen.mode == ScreenMode::text) {
        for (int r = 0; r < textRows; ++r)
            rows.emplace_back(reinterpret_cast<const char*>(&screen.textChars[r * textColumnsText]),
                              textColumnsText);
        return rows;
    }
    // Maps a glyph's 64 pixels to its character, top row in the highest byte, the same order in
    // which the loop below collects a cell. It is built on the first call that needs it. If two
    // characters share a shape, emplace keeps the lower code. The space is left out because a
    // blank cell is handled before the lookup.
    static const std::unordered_map<std::uint64_t, char> byShape = [] {
        std::unordered_map<std::uint64_t, char> m;
        for (int c = 33; c < 127; ++c) {
            std::uint64_t key = 0;
            for (int y = 0; y < 8; ++y)
                key = key << 8 | fontGlyphs[c][y];
            m.emplace(key, static_cast<char>(c));
        }
        return m;
    }();
    for (int r = 0; r < textRows; ++r) {
        std::string row;
        for (int c = 0; c < textColumnsGraphics; ++c) {
            const std::uint8_t* cell = &screen.frameBuffer[r * 8 * screenWidth + c * 8];
            std::uint64_t shape = 0;
            int ink = 0;
            bool oneInk = true;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    std::uint8_t p = cell[y * screenWidth + x];
                    shape = shape << 1 | (p != 0);
                    // Text is drawn in one colour, so a cell with two different non-zero colours
                    // is part of a picture and reads as '?' even if its outline matches a glyph.
                    if (p && ink && p != ink) oneInk = false;
                    if (p) ink = p;
                }
            }
            if (shape == 0) {
                row += ' ';
                continue;
            }
            auto it = byShape.find(shape);
            row += (oneInk && it != byShape.end()) ? it->second : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace zax
