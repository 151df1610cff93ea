/*
 * Turns the current screen into a flat array of RGB bytes, row by row from the top left. The mode
 * picks one of two paths: graphics looks each frame buffer byte up in the palette, while text
 * stamps glyph bits cell by cell onto black. Both read the shared screen and write only to the
 * image they return.
 */
#include "host/render.h"

#include "video/font.h"
#include "video/screen.h"

namespace zax {

namespace {

// The sixteen colours of the text screen.
constexpr std::uint8_t textPalette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

RgbImage renderGraphics() {
    RgbImage img{screenWidth, screenHeight, {}};
    img.rgb.resize(screenWidth * screenHeight * 3);
    for (int i = 0; i < screenWidth * screenHeight; ++i) {
        const Rgb& c = screen.palette[screen.frameBuffer[i]];
        // Widening repeats the top two bits at the bottom, so 63 becomes 255 rather than 252, and
        // 32 becomes 130.
        img.rgb[i * 3] = widenDac(c.r);
        img.rgb[i * 3 + 1] = widenDac(c.g);
        img.rgb[i * 3 + 2] = widenDac(c.b);
    }
    return img;
}

RgbImage renderText() {
    RgbImage img{textColumnsText * 8, textRows * 16, {}};
    img.rgb.assign(static_cast<std::size_t>(img.width) * img.height * 3, 0);
    for (int row = 0; row < textRows; ++row) {
        for (int col = 0; col < textColumnsText; ++col) {
            int cell = row * textColumnsText + col;
            const unsigned char* glyph = glyphFor(screen.textChars[cell]);
            // The low four bits pick the ink, which keeps the index inside the table: 0x1E gives
            // entry 14.
            const std::uint8_t* ink = textPalette[screen.textColours[cell] & 15];
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    // A glyph has eight rows, each drawn twice to fill sixteen, with the top bit
                    // leftmost. Clear bits leave the black background.
                    if (!(glyph[y / 2] & (0x80 >> x))) continue;
                    std::size_t at =
                        (static_cast<std::size_t>(row * 16 + y) * img.width + col * 8 + x) * 3;
                    img.rgb[at] = ink[0];
                    img.rgb[at + 1] = ink[1];
                    img.rgb[at + 2] = ink[2];
                }
            }
        }
    }
    return img;
}

} // namespace

RgbImage renderScreen() {
    return screen.mode == ScreenMode::graphics ? renderGraphics() : renderText();
}

} // namespace zax
