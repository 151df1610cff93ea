/*
 * Draws level statistics as charts into RGB images held in memory, three bytes a pixel.
 * `ratingPlot` stacks two bar panels over one shared level axis, while `modelPlot` draws one curve
 * per model with a legend below. Both size and fill the pixel buffer first, then paint from back
 * to front, since later shapes simply cover earlier ones. Boxes, lines and letters all end in
 * `dot`, which does the clipping.
 */
#include "plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "video/font.h"

namespace zax::leveltool {

namespace {

using Colour = std::array<std::uint8_t, 3>;
constexpr Colour background{28, 28, 36}, ink{230, 230, 230}, grid{70, 70, 84}, shade{40, 40, 54},
    winColour{90, 200, 110}, rallyColour{230, 160, 60}, wallColour{220, 70, 70};

// Sizes in pixels. The left margin holds the axis labels: "0.25" is four glyphs of 8 pixels from x
// = 2, so it ends before 48.
constexpr int left = 48, right = 16, top = 24, panelHeight = 140, gap = 36, bottom = 28;
constexpr int barPitch = 14, levelsPerArea = 15;

// Pixels outside the image are dropped, so callers may draw over the edge. The buffer must already
// have its full size. Pixels lie row by row: in an image 100 wide, (5, 2) starts at byte (2 * 100
// + 5) * 3 = 615.
void dot(RgbImage& img, int x, int y, const Colour& c) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    std::copy(c.begin(), c.end(), &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3]);
}

// Both corners belong to the box and may come in either order. Callers therefore subtract 1 where
// the next slot begins.
void box(RgbImage& img, int x1, int y1, int x2, int y2, const Colour& c) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            dot(img, x, y, c);
}

void text(RgbImage& img, const std::string& s, int x0, int y0, const Colour& c) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A glyph is eight bytes, one per row, with the highest bit leftmost. The cast keeps
        // characters above 127 from turning negative where char is signed.
        const unsigned char* glyph = glyphFor(static_cast<unsigned char>(s[i]));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y] & (0x80 >> x)) dot(img, x0 + static_cast<int>(i) * 8 + x, y0 + y, c);
    }
}

std::string format(const char* pattern, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, v);
    return buffer;
}

// One panel of bars, value 0..maxValue, with grid lines at `steps`.
void panel(RgbImage& img, int y0, const std::string& title, const std::vector<double>& values,
           double maxValue, const std::vector<double>& steps, const char* label,
           const Colour& colour) {
    int y1 = y0 + panelHeight;
    int count = static_cast<int>(values.size());
    // Every second area gets a shaded ground, the last one cut off at the final level. This comes
    // first so that grid lines and bars stay visible on it.
    for (int a = 0; a * levelsPerArea < count; a += 2)
        box(img, left + a * levelsPerArea * barPitch, y0,
            left + std::min(count, (a + 1) * levelsPerArea) * barPitch - 1, y1, shade);
    for (double s : steps) {
        // Heights count upwards from the panel's lower edge: 0.25 of 1.0 lies 35 pixels above it.
        // `maxValue` must be above zero, as it divides here and below.
        int y = y1 - static_cast<int>(std::lround(s / maxValue * panelHeight));
        box(img, left, y, left + count * barPitch - 1, y, grid);
        text(img, format(label, s), 2, y - 4, ink);
    }
    for (int i = 0; i < count; ++i) {
        // Clamping keeps a bar inside its panel. A value of 0 still paints one row of pixels at
        // the bottom, because `box` includes both edges.
        double v = std::clamp(values[i], 0.0, maxValue);
        int h = static_cast<int>(std::lround(v / maxValue * panelHeight));
        box(img, left + i * barPitch + 2, y1 - h, left + i * barPitch + barPitch - 3, y1, colour);
    }
    text(img, title, left, y0 - 12, ink);
}

void line(RgbImage& img, int x1, int y1, int x2, int y2, const Colour& c) {
    // One step per pixel of the longer axis leaves no holes; the 1 avoids a division by zero when
    // both ends are the same point. From (0, 0) to (14, 35) there are 35 steps, and step 10 lands
    // on (4, 10).
    int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
    for (int k = 0; k <= steps; ++k) {
        int x = x1 + (x2 - x1) * k / steps, y = y1 + (y2 - y1) * k / steps;
        dot(img, x, y, c);
        dot(img, x, y + 1, c);
    }
}

} // namespace

RgbImage modelPlot(const std::vector<ModelLine>& models) {
    static const Colour colours[] = {{90, 200, 110}, {230, 160, 60},  {220, 70, 70},
                                     {90, 150, 230}, {200, 120, 220}, {230, 230, 90}};
    std::size_t count = 0;
    for (const ModelLine& m : models)
        count = std::max(count, m.winShare.size());
    // The longest curve sets the width, and shorter ones just end early. With no data one empty
    // slot remains, so the frame is still drawn.
    int n = static_cast<int>(std::max<std::size_t>(count, 1));
    // Each model takes a row of 12 pixels. Three models give 44 and an image 248 high, with the
    // last legend row starting at y = 218.
    int legend = 12 * static_cast<int>(models.size()) + 8;
    RgbImage img{left + n * barPitch + right, top + panelHeight + bottom + 12 + legend, {}};
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    for (std::size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = background[i % 3];
    int y1 = top + panelHeight;
    for (int a = 0; a * levelsPerArea < n; a += 2)
        box(img, left + a * levelsPerArea * barPitch, top,
            left + std::min(n, (a + 1) * levelsPerArea) * barPitch - 1, y1, shade);
    for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        int y = y1 - static_cast<int>(std::lround(s * panelHeight));
        box(img, left, y, left + n * barPitch - 1, y, grid);
        text(img, format("%.2f", s), 2, y - 4, ink);
    }
    // A level won less than one point in ten stops a player.
    int wallY = y1 - static_cast<int>(std::lround(0.1 * panelHeight));
    // Two pixels in every four are painted, which makes a dashed line. It is drawn before the
    // curves, so they cover it.
    for (int x = left; x < left + n * barPitch; x += 4)
        box(img, x, wallY, x + 1, wallY, wallColour);
    for (std::size_t k = 0; k < models.size(); ++k) {
        // The colours repeat from the seventh model on.
        const Colour& c = colours[k % std::size(colours)];
        const auto& v = models[k].winShare;
        // Written as `i + 1 < size` because `size - 1` would wrap round on an empty list. A model
        // with a single level gets a legend row but no curve.
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            auto at = [&](std::size_t j) {
                return std::pair{
                    left + static_cast<int>(j) * barPitch + barPitch / 2,
                    y1 - static_cast<int>(std::lround(std::clamp(v[j], 0.0, 1.0) * panelHeight))};
            };
            // Points sit in the middle of their level's slot: the first level at 0.5 lands on x =
            // 48 + 7 = 55, y = 164 - 70 = 94.
            auto [xa, ya] = at(i);
            auto [xb, yb] = at(i + 1);
            line(img, xa, ya, xb, yb, c);
        }
        int ly = y1 + 30 + 12 * static_cast<int>(k);
        box(img, left, ly + 2, left + 16, ly + 4, c);
        text(img, models[k].name, left + 24, ly, ink);
    }
    text(img, "POINTS WON BY EACH PLAYER MODEL", left, top - 12, ink);
    for (int i = 0; i < n; ++i) {
        int number = i + 1;
        if (number % 5 == 0 || number == 1) {
            std::string s = std::to_string(number);
            // Half the text's width, 4 pixels per digit, is taken off to centre the number under
            // its slot.
            text(img, s, left + i * barPitch + barPitch / 2 - 4 * static_cast<int>(s.size()),
                 y1 + 4, ink);
        }
    }
    for (int a = 0; a * levelsPerArea < n; ++a)
        text(img, "AREA " + std::to_string(a + 1),
             left + a * levelsPerArea * barPitch + levelsPerArea * barPitch / 2 - 24, y1 + 16, ink);
    return img;
}

RgbImage ratingPlot(const std::vector<PlotEntry>& entries) {
    int count = static_cast<int>(entries.size());
    RgbImage img{
        left + std::max(count, 1) * barPitch + right, top + 2 * panelHeight + gap + bottom, {}};
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    for (std::size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = background[i % 3];

    std::vector<double> share, seconds;
    // Starting at 1 keeps the top of the scale at 5 or more, even without entries. A top of 0
    // would make the step below 0 and its loop endless.
    double longest = 1;
    for (const auto& e : entries) {
        share.push_back(e.winShare);
        seconds.push_back(e.rallySeconds);
        longest = std::max(longest, e.rallySeconds);
    }
    // Rounding up to a multiple of 5 makes the five steps whole seconds, which suits labels
    // without decimals: 12.3 gives a top of 15 and lines at 0, 3, 6, 9, 12 and 15.
    double secondsTop = std::ceil(longest / 5) * 5;
    std::vector<double> secondSteps;
    for (double s = 0; s <= secondsTop + 0.01; s += secondsTop / 5)
        secondSteps.push_back(s);

    // Here `y1` is the upper edge of the second panel, 24 + 140 + 36 = 200, not the lower edge of
    // the first as in `modelPlot`.
    int y0 = top, y1 = top + panelHeight + gap;
    panel(img, y0, "POINTS WON BY THE PLAYER MODEL", share, 1.0, {0, 0.25, 0.5, 0.75, 1.0}, "%.2f",
          winColour);
    // The wall line: below one point in five the level stops a player.
    int wallY = y0 + panelHeight - static_cast<int>(std::lround(0.2 * panelHeight));
    // Drawn after the panel, so the dashes stay visible across the bars.
    for (int x = left; x < left + count * barPitch; x += 4)
        box(img, x, wallY, x + 1, wallY, wallColour);
    panel(img, y1, "MEAN RALLY, SECONDS", seconds, secondsTop, secondSteps, "%3.0f", rallyColour);

    // Both panels use the same slots, so one row of level numbers under the lower panel serves
    // them both.
    int base = y1 + panelHeight + 4;
    for (int i = 0; i < count; ++i) {
        int n = i + 1;
        if (n % 5 == 0 || n == 1) {
            std::string s = std::to_string(n);
            text(img, s, left + i * barPitch + barPitch / 2 - 4 * static_cast<int>(s.size()), base,
                 ink);
        }
    }
    for (int a = 0; a * levelsPerArea < count; ++a) {
        int x = left + a * levelsPerArea * barPitch + levelsPerArea * barPitch / 2 - 24;
        text(img, "AREA " + std::to_string(a + 1), x, base + 12, ink);
    }
    return img;
}

} // namespace zax::leveltool
