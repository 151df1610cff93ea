/*
 * Lays out and draws a bordered box of text, and finds which of its lines lies under a point.
 * layoutOverlay() works out the geometry from the clipped texts, and both drawing and hit testing
 * call it afresh, so a point maps to the line drawn there as long as the box has not changed in
 * between. Drawing goes through a plot callback in picture coordinates; the RgbImage overload
 * supplies one that scales and clips.
 */
#include "host/overlay.h"

#include <algorithm>

#include "video/font.h"

namespace zax {

namespace {

constexpr int maxColumns = textColumnsGraphics - 4; // inside the border and a margin

Rgb colour(int index) {
    const Rgb& c = defaultPalette()[static_cast<std::size_t>(index)];
    return Rgb{widenDac(c.r), widenDac(c.g), widenDac(c.b)};
}

std::string clipped(const std::string& s) {
    return s.size() > maxColumns ? s.substr(0, maxColumns) : s;
}

void fill(const std::function<void(int, int, Rgb)>& plot, int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            plot(i, j, c);
}

void text(const std::function<void(int, int, Rgb)>& plot, int x, int y, const std::string& s,
          Rgb ink) {
    for (std::size_t n = 0; n < s.size(); ++n) {
        const unsigned char* glyph = glyphFor(static_cast<unsigned char>(s[n]));
        // The highest bit of a glyph row is its leftmost pixel. Clear bits plot nothing, so the
        // fill beneath shows between the strokes.
        for (int row = 0; row < overlayGlyph; ++row)
            for (int col = 0; col < overlayGlyph; ++col)
                if (glyph[row] & (0x80 >> col))
                    plot(x + static_cast<int>(n) * overlayGlyph + col, y + row, ink);
    }
}

} // namespace

OverlayLayout layoutOverlay(const OverlayBox& box) {
    // Measures the clipped texts, so the width fits what drawOverlay() prints; a long title or
    // footer widens the box too.
    std::size_t columns = clipped(box.title).size();
    for (const OverlayLine& line : box.lines)
        columns = std::max(columns, clipped(line.text).size());
    columns = std::max(columns, clipped(box.footer).size());
    // A row of border and a row of margin around the text, a blank row
    // under the title and above the footer.
    int rows = 2;
    if (!box.title.empty()) rows += 2;
    if (!box.footer.empty()) rows += 2;
    OverlayLayout l;
    l.width = (static_cast<int>(columns) + 2) * overlayGlyph + 8;
    l.height = rows * overlayGlyph + static_cast<int>(box.lines.size()) * overlayLinePitch + 4;
    // Rounds down to a whole cell: 20 columns give a width of 22 * 8 + 8 = 184, and (320 - 184) /
    // 2 = 68 becomes 64.
    l.x = (screenWidth - l.width) / 2 / overlayGlyph * overlayGlyph;
    // A box taller than the picture starts at the top and runs off the bottom.
    l.y = std::max(0, (screenHeight - l.height) / 2);
    l.textX = l.x + overlayGlyph + 4;
    l.firstLineY = l.y + overlayGlyph + 2 + (box.title.empty() ? 0 : 2 * overlayGlyph);
    return l;
}

int overlayLineAt(const OverlayBox& box, int x, int y) {
    OverlayLayout l = layoutOverlay(box);
    if (x < l.x || x >= l.x + l.width || y < l.firstLineY) return -1;
    int line = (y - l.firstLineY) / overlayLinePitch;
    if (line >= static_cast<int>(box.lines.size())) return -1;
    return box.lines[static_cast<std::size_t>(line)].choosable ? line : -1;
}

void drawOverlay(const OverlayBox& box, const std::function<void(int x, int y, Rgb colour)>& plot) {
    OverlayLayout l = layoutOverlay(box);
    fill(plot, l.x, l.y, l.width, l.height, colour(overlayColour::border));
    // Painted over the border's fill, leaving a frame two pixels wide.
    fill(plot, l.x + 2, l.y + 2, l.width - 4, l.height - 4, colour(overlayColour::background));
    if (!box.title.empty()) {
        std::string t = clipped(box.title);
        int tx = l.x + (l.width - static_cast<int>(t.size()) * overlayGlyph) / 2;
        text(plot, tx, l.y + overlayGlyph + 2, t, colour(overlayColour::title));
    }
    for (std::size_t n = 0; n < box.lines.size(); ++n) {
        const OverlayLine& line = box.lines[n];
        int y = l.firstLineY + static_cast<int>(n) * overlayLinePitch;
        int ink = line.choosable ? overlayColour::text : overlayColour::dim;
        if (static_cast<int>(n) == box.selected) {
            fill(plot, l.x + 4, y, l.width - 8, overlayLinePitch,
                 colour(overlayColour::selectedBackground));
            ink = overlayColour::selected;
        }
        // One pixel down centres the 8-pixel glyph in the 10-pixel pitch.
        text(plot, l.textX, y + 1, clipped(line.text), colour(ink));
    }
    if (!box.footer.empty()) {
        int y = l.firstLineY + static_cast<int>(box.lines.size()) * overlayLinePitch + overlayGlyph;
        text(plot, l.textX, y, clipped(box.footer), colour(overlayColour::footer));
    }
}

void drawOverlay(const OverlayBox& box, RgbImage& image) {
    // With a 640-wide image k is 2, and the point (10, 5) covers x 20 to 21 and y 10 to 11.
    const int k = std::max(1, image.width / screenWidth);
    drawOverlay(box, [&](int x, int y, Rgb c) {
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                int px = x * k + i, py = y * k + j;
                // The layout does not limit the height, so points below the image can arrive here.
                if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
                std::size_t at = (static_cast<std::size_t>(py) * image.width + px) * 3;
                image.rgb[at] = c.r;
                image.rgb[at + 1] = c.g;
                image.rgb[at + 2] = c.b;
            }
    });
}

} // namespace zax
