/*
 * Draws enlarged, outlined and plain text, pixel maps and discs on the engine's one shared screen.
 * The text helpers let the engine write its own font into the top pixel rows, read the lit pixels
 * back as a grid and restore those rows, so they can be used over a half-finished picture.
 * Painting then works from that grid.
 */
#include "paint.h"
#include "base/random.h"
#include "base/rounding.h"

#include <cmath>

namespace zax::art {

namespace {

// The glyph pixels of `text`, read back from a scratch row of the screen.
std::vector<std::vector<bool>> glyphPixels(const std::string& text) {
    // The text lands on the top 8 pixel rows, so those are kept and put back. The text must fit on
    // one text row, as nothing below is saved or read.
    std::vector<std::uint8_t> saved(screen.frameBuffer.begin(),
                                    screen.frameBuffer.begin() + 8 * screenWidth);
    int oldColour = screen.textColour;
    setTextColour(15);
    setCursor(1, 1);
    writeText(text);
    std::vector<std::vector<bool>> on(8, std::vector<bool>(text.size() * 8));
    for (int y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < text.size() * 8; ++x)
            on[y][x] = getPixel(static_cast<int>(x), y) != 0;
    std::copy(saved.begin(), saved.end(), screen.frameBuffer.begin());
    // The colour is restored but the cursor is not; callers set it again before their own
    // writeText.
    setTextColour(oldColour);
    return on;
}

} // namespace

void stampMap(int x, int y, const PixelMap& map, const Legend& legend) {
    for (std::size_t row = 0; row < map.size(); ++row) {
        for (std::size_t col = 0; col < map[row].size(); ++col) {
            char c = map[row][col];
            // A character without an entry draws nothing, which is how '.' works. With a repeated
            // key the last entry wins.
            for (const auto& [key, colour] : legend)
                if (key == c)
                    setPixel(x + static_cast<int>(col), y + static_cast<int>(row), colour);
        }
    }
}

void blankScreen() {
    setGraphicsMode();
}

void bigText(int x, int y, const std::string& text, int scale, const std::vector<int>& rowColours) {
    auto on = glyphPixels(text);
    for (int gy = 0; gy < 8; ++gy)
        for (std::size_t gx = 0; gx < on[gy].size(); ++gx)
            if (on[gy][gx])
                fillRect(x + static_cast<int>(gx) * scale, y + gy * scale,
                         x + static_cast<int>(gx) * scale + scale - 1, y + gy * scale + scale - 1,
                         rowColours[gy]);
}

void bigTextOutline(int x, int y, const std::string& text, int scale, int reach, int colour) {
    auto on = glyphPixels(text);
    int w = static_cast<int>(text.size()) * 8 * scale, h = 8 * scale;
    auto inside = [&](int px, int py) {
        // The range test must come before the division: -1 / 4 is 0 in C++, so a pixel left of the
        // text would otherwise count as part of glyph column 0.
        if (px < 0 || py < 0 || px >= w || py >= h) return false;
        return static_cast<bool>(on[py / scale][px / scale]);
    };
    for (int py = -reach; py < h + reach; ++py) {
        for (int px = -reach; px < w + reach; ++px) {
            // Glyph pixels are skipped, so the outline never paints over bigText drawn at the same
            // place and scale.
            if (inside(px, py)) continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx)
                    near = inside(px + dx, py + dy);
            if (near) setPixel(x + px, y + py, colour);
        }
    }
}

void inkText(int x, int y, const std::string& text, int colour) {
    auto on = glyphPixels(text);
    for (int gy = 0; gy < 8; ++gy)
        for (std::size_t gx = 0; gx < on[gy].size(); ++gx)
            if (on[gy][gx]) setPixel(x + static_cast<int>(gx), y + gy, colour);
}

// Takes one number from the engine's shared sequence, so an added or moved call changes what later
// calls return for the same seed.
int randomBelow(int n) {
    return floorValue(randomFraction() * n);
}

void fillDisc(int cx, int cy, int r, int colour) {
    for (int dy = -r; dy <= r; ++dy) {
        // Half the row's width, rounded: r = 5 and dy = 3 give 4, a span of 9 pixels. At dy = r it
        // is 0, a single pixel.
        int half = static_cast<int>(std::sqrt(static_cast<double>(r * r - dy * dy)) + 0.5);
        hLine(cx - half, cx + half, cy + dy, colour);
    }
}

void hLine(int x1, int x2, int y, int colour) {
    fillRect(x1, y, x2, y, colour);
}

} // namespace zax::art
