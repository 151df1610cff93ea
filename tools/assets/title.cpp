#include <cmath>

#include "art.h"
#include "base/random.h"
#include "paint.h"
#include "video/images.h"

namespace zax::art {

namespace {

constexpr int horizon = 120;
// The logo's colours by glyph row: chrome above, a sunset below.
const std::vector<int> logoRows = {76, 100, 15, 43, 42, 41, 39, 38};

void paintStars() {
    seedRandom(1994);
    for (int i = 0; i < 150; ++i) {
        int x = randomBelow(screenWidth), y = randomBelow(horizon - 2);
        int kind = randomBelow(10);
        if (x < 48 && y < 16) continue; // the erasers are captured from this corner
        setPixel(x, y, kind == 0 ? 15 : kind < 4 ? 23 : 19);
    }
}

// A striped sun sinking behind the horizon.
void paintSun() {
    constexpr int cx = 160, r = 58;
    constexpr int bands[] = {43, 42, 41, 40, 39, 38, 37};
    for (int y = horizon - r; y < horizon; ++y) {
        int fromTop = y - (horizon - r);
        int gapEvery = 7, below = y - 88;
        if (below > 0 && below % gapEvery < below / 9) continue;
        int half =
            static_cast<int>(std::sqrt(static_cast<double>(r * r - (horizon - y) * (horizon - y))));
        hLine(cx - half, cx + half, y, bands[fromTop * 7 / r]);
    }
}

// A floor of lines running to a vanishing point on the horizon.
void paintGrid() {
    fillRect(0, horizon, 319, 199, 180);
    for (double d = 2.0; horizon + d < 200; d *= 1.42)
        hLine(0, 319, horizon + static_cast<int>(d), 108);
    for (int j = -12; j <= 12; ++j) {
        double bottomX = 160 + j * 34.0;
        for (int y = horizon; y < 200; ++y) {
            double t = (y - horizon) / 79.0;
            setPixel(static_cast<int>(160 + (bottomX - 160) * t + 0.5), y, 108);
        }
    }
    hLine(0, 319, horizon, 36);
}

void paintBallOverFloor() {
    constexpr int ramp[] = {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20};
    int bx = 246, by = 146;
    // Its shadow on the floor, then the ball.
    hLine(bx - 6, bx + 6, 176, 105);
    hLine(bx - 9, bx + 9, 177, 105);
    hLine(bx - 6, bx + 6, 178, 105);
    for (int y = by - 9; y <= by + 9; ++y)
        for (int x = bx - 9; x <= bx + 9; ++x)
            if (std::hypot(x - bx, y - by) <= 9.2)
                setPixel(
                    x, y,
                    ramp[std::min(static_cast<int>(std::hypot(x - bx + 3, y - by + 3) / 1.3), 11)]);
    // The way it came, a dotted arc from the paddle.
    for (int k = 1; k <= 7; ++k) {
        int x = bx - 18 * k, y = by + k * k / 2 - 2 * k + 2;
        fillRect(x - 1, y - 1, x, y, k < 4 ? 27 : 23);
    }
}

// The bottom player's widest paddle, twice its size, lying on the floor.
void paintPaddleOnFloor() {
    const Sprite& paddle = sprites.paddle1Sprites[2];
    int x0 = 52, y0 = 160;
    for (int y = 0; y < paddle.height(); ++y)
        for (int x = 0; x < paddle.width(); ++x) {
            int c = paddle.bytes[4 + y * paddle.width() + x];
            if (c != 0) fillRect(x0 + 2 * x, y0 + 2 * y, x0 + 2 * x + 1, y0 + 2 * y + 1, c);
        }
    hLine(x0 + 4, x0 + 2 * paddle.width() - 5, y0 + 21, 105);
}

} // namespace

void paintTitlePicture() {
    blankScreen();
    paintStars();
    paintSun();
    paintGrid();
    paintBallOverFloor();
    paintPaddleOnFloor();
    bigTextOutline(20, 16, "ZAXBALL", 5, 2, 105);
    bigText(20, 16, "ZAXBALL", 5, logoRows);
    fillRect(0, 183, 319, 193, 0);
    setTextColour(15);
    setCursor(24, 10);
    writeText("THE RETRO PADDLE GAME");
}

} // namespace zax::art
