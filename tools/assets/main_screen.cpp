#include "art.h"
#include "paint.h"
#include "video/images.h"

namespace zax::art {

namespace {

const std::vector<int> logoRows = {76, 100, 15, 43, 42, 41, 39, 38};
// Hues of the small bricks: the bright, pale and dark colour of each.
struct BrickHue {
    int face, lit, dark;
};
constexpr BrickHue brickHues[] = {{34, 82, 106}, {36, 84, 108}, {38, 86, 110}, {42, 90, 114},
                                  {46, 94, 118}, {48, 96, 120}, {51, 99, 123}, {53, 101, 125}};

void paintBrickRows() {
    for (int row = 0; row < 3; ++row) {
        int y = 124 + row * 8;
        for (int i = 0; i < 19; ++i) {
            int x = 32 + i * 14 + (row % 2) * 7 - 7;
            if (x < 26 || x + 11 > 293) continue;
            const BrickHue& h = brickHues[(i + row * 3) % 8];
            fillRect(x, y, x + 11, y + 5, h.face);
            hLine(x, x + 11, y, h.lit);
            hLine(x + 1, x + 11, y + 5, h.dark);
        }
    }
}

void paintPaddleAndBall() {
    putSprite(142, 168, sprites.paddle1Sprites[2]);
    putSprite(206, 146, sprites.ballSprite);
    // The ball's way up from the paddle.
    for (int k = 1; k <= 5; ++k)
        fillRect(206 - 7 * k + 4, 146 + 4 * k + 4, 206 - 7 * k + 5, 146 + 4 * k + 5, 22);
}

} // namespace

void paintMainPicture() {
    blankScreen();
    bigTextOutline(48, 34, "ZAXBALL", 4, 2, 105);
    bigText(48, 34, "ZAXBALL", 4, logoRows);
    setTextColour(27);
    setCursor(10, 7);
    writeText("A GAME OF PADDLES AND BLOCKS");
    // Text row 14 stays black: the game writes its prompt there.
    paintBrickRows();
    paintPaddleAndBall();
    drawBlockFrame();
}

} // namespace zax::art
