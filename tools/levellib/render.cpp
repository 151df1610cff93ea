/*
 * Builds RGB pictures of levels from the engine's screen and lays them out on sheets. A single
 * picture starts as a drawn arena, gets the serve sprites put on top and is then rendered to an
 * image of its own. Trap paths are painted straight into such an image, in full-size screen
 * pixels, so they must go on before a sheet halves it. Drawing a picture changes the engine's
 * shared screen, whereas the sheet works from finished images alone.
 */
#include "render.h"

#include <algorithm>
#include <cstdlib>

#include "arena.h"
#include "base/game_state.h"
#include "video/font.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax::leveltool {

namespace {

constexpr int pad = 8, captionHeight = 12;
constexpr std::uint8_t background[3] = {28, 28, 36};
constexpr std::uint8_t ink[3] = {230, 230, 230};

// Averages each 2 by 2 block per channel, adding 2 before the division so that it rounds to
// nearest: 1, 2, 2, 2 sum to 7 and give 2. An odd last row or column is dropped.
RgbImage halfSize(const RgbImage& img) {
    RgbImage out{img.width / 2, img.height / 2, {}};
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += img.rgb[((2 * y + dy) * img.width + 2 * x + dx) * 3 + c];
                out.rgb[(y * out.width + x) * 3 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return out;
}

// Copies whole rows without clipping, so `src` must lie fully inside `dst` at (x0, y0).
void blit(RgbImage& dst, const RgbImage& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y)
        std::copy_n(&src.rgb[static_cast<std::size_t>(y) * src.width * 3], src.width * 3,
                    &dst.rgb[(static_cast<std::size_t>(y0 + y) * dst.width + x0) * 3]);
}

void caption(RgbImage& dst, const std::string& text, int x0, int y0) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char* glyph = glyphFor(static_cast<unsigned char>(text[i]));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y] & (0x80 >> x)) {
                    int px = x0 + static_cast<int>(i) * 8 + x, py = y0 + y;
                    // Clipped pixel by pixel, since a long centred name can begin left of the
                    // sheet or run past its right edge.
                    if (px < 0 || px >= dst.width || py < 0 || py >= dst.height) continue;
                    std::copy_n(ink, 3,
                                &dst.rgb[(static_cast<std::size_t>(py) * dst.width + px) * 3]);
                }
    }
}

} // namespace

RgbImage servePicture() {
    putSprite(149, 190, sprites.paddle1Sprites[0]);
    putSprite(149, 20, sprites.paddle2Sprites[0]);
    putSprite(154, 94, sprites.ballSprite);
    // Only the palette is put back below; the sprites stay on the screen.
    auto savedPalette = screen.palette;
    setPaletteColour(254, 0, 35, 0);
    setPaletteColour(253, 35, 0, 0);
    setPaletteColour(252, 0, 0, 35);
    RgbImage picture = renderScreen();
    screen.palette = savedPalette;
    return picture;
}

RgbImage levelPicture(int levelNumber) {
    drawLevelArena(levelNumber);
    return servePicture();
}

void drawTraps(RgbImage& picture, const std::vector<std::vector<std::pair<int, int>>>& endless,
               const std::vector<std::vector<std::pair<int, int>>>& others) {
    auto plot = [&](int x, int y, const std::uint8_t* colour) {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
        std::copy_n(colour, 3, &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3]);
    };
    // The ball moves one pixel a frame, diagonally, but a bounce jumps two.
    auto draw = [&](const std::vector<std::pair<int, int>>& path, const std::uint8_t* colour) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            auto [x1, y1] = path[i];
            // The modulo joins the last place to the first, closing the cycle.
            auto [x2, y2] = path[(i + 1) % path.size()];
            // At least 1, so that two equal places do not divide by zero below. A jump from (10,
            // 10) to (12, 12) takes 2 steps and plots 15, 16 and 17 on both axes.
            int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
            for (int k = 0; k <= steps; ++k)
                plot(x1 + 5 + (x2 - x1) * k / steps, y1 + 5 + (y2 - y1) * k / steps, colour);
        }
    };
    constexpr std::uint8_t yellow[3] = {255, 220, 0}, red[3] = {255, 40, 40};
    for (const auto& path : others)
        draw(path, yellow);
    // Drawn last, so red covers yellow where paths cross.
    for (const auto& path : endless)
        draw(path, red);
}

RgbImage levelSheet(const std::vector<SheetEntry>& entries, int columns, bool fullSize) {
    int w = fullSize ? screenWidth : screenWidth / 2,
        h = fullSize ? screenHeight : screenHeight / 2;
    // Never below 1, even with no entries, as it divides below.
    columns = std::max(1, std::min(columns, static_cast<int>(entries.size())));
    // Rounded up: 7 entries in 3 columns take 3 rows.
    int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    RgbImage sheet{pad + columns * (w + pad), pad + rows * (h + captionHeight + pad), {}};
    sheet.rgb.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 3);
    for (std::size_t i = 0; i < sheet.rgb.size(); ++i)
        sheet.rgb[i] = background[i % 3];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        int x0 = pad + static_cast<int>(i) % columns * (w + pad);
        int y0 = pad + static_cast<int>(i) / columns * (h + captionHeight + pad);
        blit(sheet, fullSize ? entries[i].picture : halfSize(entries[i].picture), x0, y0);
        int textWidth = static_cast<int>(entries[i].name.size()) * 8;
        caption(sheet, entries[i].name, x0 + (w - textWidth) / 2, y0 + h + 3);
    }
    return sheet;
}

} // namespace zax::leveltool
