/*
 * Moves, erases and draws both paddles, taking steps from a player's command or, for the second
 * paddle, from the computer. A step erases the paddle at its old x before changing it, and the
 * move functions redraw at the end even when nothing moved. The computer follows the ball while it
 * heads north and wanders at random otherwise, with game.paddle2Cmd holding its last direction.
 */
#include "play/paddles.h"

#include "base/game_state.h"
#include "base/random.h"
#include "base/rounding.h"
#include "play/rally_mend.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax {

namespace {

constexpr int paddle1Y = 190;
constexpr int paddle2Y = 20;
constexpr int leftLimit = 22;
constexpr int rightLimit = 278;

void putBySize(const std::array<Sprite, 3>& set, int size, int x, int y) {
    int i = sizeIndex(size);
    // A negative index means there is no sprite for the size, and nothing is drawn.
    if (i >= 0) putSprite(x, y, set[i]);
}

bool canMoveRight(int x, int size) {
    return x < rightLimit - size;
}
bool canMoveLeft(int x) {
    return x > leftLimit;
}

// One step of a human-controlled paddle from its command.
void stepHuman(PaddleCmd cmd, int& x, int size, int speed, void (*erase)()) {
    if (cmd == PaddleCmd::right) {
        if (canMoveRight(x, size)) {
            // The erase function reads the same game field that x refers to, so it must run before
            // x changes.
            erase();
            x += speed;
        }
    } else if (cmd == PaddleCmd::left) {
        if (canMoveLeft(x)) {
            erase();
            x -= speed;
        }
    }
}

void computerRight() {
    if (canMoveRight(game.paddle2X, game.paddle2Size)) {
        game.paddle2Cmd = PaddleCmd::right;
        erasePaddle2();
        game.paddle2X += game.paddle2Speed;
    }
}

void computerLeft() {
    if (canMoveLeft(game.paddle2X)) {
        game.paddle2Cmd = PaddleCmd::left;
        erasePaddle2();
        game.paddle2X -= game.paddle2Speed;
    }
}

void computerFollow() {
    if (computerFollowPaused()) return;
    // There is no middle case: with the ball at 100 and the paddle at 95 both sides are 104, so
    // the paddle goes left.
    if (game.ballX + 4 > game.paddle2X + 9)
        computerRight();
    else
        computerLeft();
}

void computerWander() {
    // A roll of 1 to 15: 1 turns the paddle right, 7 turns it left, and the rest carry on in the
    // last direction.
    int r = floorValue(randomFraction() * 15) + 1;
    if (r == 1 && game.paddle2Cmd != PaddleCmd::right)
        computerRight();
    else if (r == 7 && game.paddle2Cmd != PaddleCmd::left)
        computerLeft();
    else if (game.paddle2Cmd == PaddleCmd::left)
        computerLeft();
    else if (game.paddle2Cmd == PaddleCmd::right)
        computerRight();
}

} // namespace

void erasePaddle1() {
    putBySize(sprites.eraser, game.paddle1Size, game.paddle1X, paddle1Y);
}
void erasePaddle2() {
    putBySize(sprites.eraser, game.paddle2Size, game.paddle2X, paddle2Y);
}
void drawPaddle1() {
    putBySize(sprites.paddle1Sprites, game.paddle1Size, game.paddle1X, paddle1Y);
}
void drawPaddle2() {
    putBySize(sprites.paddle2Sprites, game.paddle2Size, game.paddle2X, paddle2Y);
}

void movePaddle1() {
    stepHuman(game.paddle1Cmd, game.paddle1X, game.paddle1Size, game.paddle1Speed, erasePaddle1);
    drawPaddle1();
}

void movePaddle2Human() {
    stepHuman(game.paddle2Cmd, game.paddle2X, game.paddle2Size, game.paddle2SpeedLevel,
              erasePaddle2);
    drawPaddle2();
}

void movePaddle2Computer() {
    if (isNorth(game.ballDir))
        computerFollow();
    else
        computerWander();
    drawPaddle2();
}

} // namespace zax
