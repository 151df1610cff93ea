#include <cmath>

#include "art.h"
#include "paint.h"

namespace zax::art {

namespace {

// Row colours of the body, top to bottom: lit from above like a rounded bar.
constexpr int player1Body[10] = {100, 76, 52, 52, 53, 53, 125, 124, 197, 196};
constexpr int player2Body[10] = {90, 66, 42, 42, 41, 41, 114, 114, 186, 186};
// The chrome end caps, the same for both players.
constexpr int capRows[10] = {31, 30, 29, 28, 27, 26, 24, 22, 20, 19};

bool insidePaddle(int x, int y, int w) {
    int inset = (y == 0 || y == 9) ? 2 : (y == 1 || y == 8) ? 1 : 0;
    return x >= inset && x < w - inset;
}

} // namespace

Sprite makePaddleSprite(int player, int sizeIndex) {
    blankScreen();
    int w = 20 + 10 * sizeIndex;
    const int* body = player == 1 ? player1Body : player2Body;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!insidePaddle(x, y, w)) continue;
            bool cap = x < 3 || x >= w - 3;
            setPixel(x, y, cap ? capRows[y] : body[y]);
        }
    }
    // A grip in the middle: two dark grooves.
    int mid = w / 2;
    for (int y = 3; y <= 6; ++y) {
        setPixel(mid - 2, y, body[8]);
        setPixel(mid + 1, y, body[8]);
    }
    return captureSprite(0, 0, w - 1, 9);
}

Sprite makeBallSprite() {
    blankScreen();
    // A sphere lit from the upper left: the grey ramp by distance from the light.
    constexpr int ramp[] = {31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21};
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            double dx = x - 4.0, dy = y - 4.0;
            if (dx * dx + dy * dy > 4.6 * 4.6) continue;
            double lx = x - 2.5, ly = y - 2.5;
            int step = static_cast<int>(std::sqrt(lx * lx + ly * ly) * 1.25);
            setPixel(x, y, ramp[std::min(step, 10)]);
        }
    }
    return captureSprite(0, 0, 8, 8);
}

} // namespace zax::art
