/*
 * Paints a gold trophy with a ball emblem and sparkles on the screen, then captures that area as a
 * sprite. The helpers share the screen as their canvas and return nothing, so a later shape covers
 * an earlier one. The cup, stem and base are stacked from horizontal spans, all shaded by one
 * function around a common centre column.
 */
#include <algorithm>
#include <cmath>

#include "art.h"
#include "paint.h"

namespace zax::art {

namespace {

constexpr int picWidth = 134, picHeight = 80, cx = 67;
// Gold from the highlight to the deepest shadow (no effect colours in it).
constexpr int gold[] = {92, 68, 67, 43, 43, 42, 42, 115, 114, 187};

// A turned shape lit from the left: the shade by the position across its width.
int goldAt(int x, int halfWidth) {
    double u = static_cast<double>(x - cx) / std::max(halfWidth, 1);
    // Brightest at u = -0.4, left of centre: index 0 there, 2 at the left edge (u = -1), 8 at the
    // right edge (u = 1).
    int idx = static_cast<int>((u + 0.4) * (u + 0.4) * 4.2 + 0.5);
    return gold[std::clamp(idx, 0, 9)];
}

void turnedSpan(int y, int halfWidth) {
    for (int x = cx - halfWidth; x <= cx + halfWidth; ++x)
        setPixel(x, y, goldAt(x, halfWidth));
}

void paintHandle(int side) {
    int hx = cx + side * 31, hy = 19;
    for (int y = hy - 12; y <= hy + 12; ++y) {
        for (int x = hx - 12; x <= hx + 12; ++x) {
            double d = std::hypot(x - hx, y - hy);
            // Keeps only the outer half of a ring; side is -1 for left, 1 for right, and mirrors
            // the test.
            if (d > 11.5 || d < 7.5 || (x - hx) * side < 0) continue;
            double lit = (x - hx) * side < 4 ? 0 : 1;
            setPixel(x, y, gold[(y < hy ? 2 : 5) + static_cast<int>(lit) * 2]);
        }
    }
}

void paintCup() {
    for (int y = 6; y <= 42; ++y) {
        double t = (y - 6) / 36.0;
        // A quarter ellipse: half width 30 at row 6, narrowing to 6 at row 42, just above the
        // stem.
        turnedSpan(y, 6 + static_cast<int>(24 * std::sqrt(1 - t * t) + 0.5));
    }
    // The rim and the dark inside of the opening.
    for (int y = 3; y <= 8; ++y)
        turnedSpan(y, 31);
    for (int x = cx - 27; x <= cx + 27; ++x) {
        double u = (x - cx) / 27.0;
        // Half height of the opening's ellipse: 3 at the centre, 0 at both ends. Drawn after the
        // rim, which would otherwise cover it.
        int depth = static_cast<int>(2.5 * std::sqrt(std::max(0.0, 1 - u * u)) + 0.5);
        for (int y = 5 - depth; y <= 5 + depth; ++y)
            setPixel(x, y, y <= 5 ? 187 : 114);
    }
}

void paintStemAndBase() {
    for (int y = 43; y <= 55; ++y)
        turnedSpan(y, (y >= 47 && y <= 50) ? 8 : 4);
    for (int y = 56; y <= 60; ++y)
        turnedSpan(y, 16 + (y - 56));
    for (int y = 61; y <= 77; ++y)
        turnedSpan(y, 36);
    fillRect(cx - 36, 77, cx + 36, 77, gold[8]);
    // A plaque with the name, engraved in the font.
    fillRect(cx - 31, 64, cx + 31, 74, 187);
    drawRect(cx - 32, 63, cx + 32, 75, gold[1]);
    inkText(cx - 28, 66, "ZAXBALL", gold[1]);
}

void paintBallEmblem() {
    constexpr int ramp[] = {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20};
    int bx = cx, by = 24;
    for (int y = by - 8; y <= by + 8; ++y) {
        for (int x = bx - 8; x <= bx + 8; ++x) {
            if (std::hypot(x - bx, y - by) > 8.3) continue;
            // Measured from a point up and left of the centre, so the highlight sits off centre.
            double d = std::hypot(x - (bx - 3), y - (by - 3));
            setPixel(x, y, ramp[std::min(static_cast<int>(d / 1.2), 11)]);
        }
    }
}

void sparkle(int x, int y, int arm) {
    setPixel(x, y, 15);
    for (int k = 1; k <= arm; ++k) {
        int c = k == 1 ? 30 : 27;
        setPixel(x - k, y, c);
        setPixel(x + k, y, c);
        setPixel(x, y - k, c);
        setPixel(x, y + k, c);
    }
}

} // namespace

Sprite makeEndPicture() {
    blankScreen();
    paintHandle(-1);
    paintHandle(1);
    paintCup();
    paintStemAndBase();
    // Must follow the cup, since the ball lies on the bowl.
    paintBallEmblem();
    sparkle(10, 12, 3);
    sparkle(124, 8, 3);
    sparkle(18, 52, 2);
    sparkle(116, 46, 2);
    sparkle(106, 66, 1);
    sparkle(26, 30, 1);
    // Corners are inclusive, hence the minus one.
    return captureSprite(0, 0, picWidth - 1, picHeight - 1);
}

} // namespace zax::art
