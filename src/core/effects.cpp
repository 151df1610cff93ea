/*
 * Applies the special blocks to the match record. Speed levels stay within 1 to 4 and sizes step
 * through 0, 10 and 20. Every effect marks the block as hit, which stepBall uses to choose the
 * bounce sound.
 */
#include "core/effects.h"

#include "base/game_state.h"
#include "video/screen.h"

namespace zax {

namespace {

// Level 4 gives speed 3 and level 2 gives speed 1; level 1 leaves the speed as it was.
void followSpeedLevel() {
    if (game.paddle2SpeedLevel > 1) game.paddle2Speed = game.paddle2SpeedLevel - 1;
}

// Grows a paddle by 10, moving it left where it would reach the right wall.
void enlarge(int& size, int& x, int clampAt20) {
    if (size == 0) {
        size = 10;
        // At x 270 the wider paddle would pass the limit (280 > 278), so it moves to 268.
        if (x + 10 > 278) x = 268;
    } else if (size == 10) {
        size = 20;
        if (x + 20 > 278) x = clampAt20;
    }
}

void shrink(int& size) {
    if (size == 20)
        size = 10;
    else if (size == 10)
        size = 0;
}

} // namespace

void speedUpPaddle1() {
    game.effectBlockHit = true;
    if (++game.paddle1Speed == 5) game.paddle1Speed = 4;
}

void slowPaddle1() {
    game.effectBlockHit = true;
    if (--game.paddle1Speed == 0) game.paddle1Speed = 1;
}

void speedUpPaddle2() {
    game.effectBlockHit = true;
    if (++game.paddle2SpeedLevel == 5) game.paddle2SpeedLevel = 4;
    followSpeedLevel();
}

void slowPaddle2() {
    game.effectBlockHit = true;
    if (--game.paddle2SpeedLevel == 0) game.paddle2SpeedLevel = 1;
    followSpeedLevel();
}

void enlargePaddle1() {
    game.effectBlockHit = true;
    enlarge(game.paddle1Size, game.paddle1X, 258);
}

void enlargePaddle2() {
    game.effectBlockHit = true;
    enlarge(game.paddle2Size, game.paddle2X, 248);
}

void shrinkPaddle1() {
    game.effectBlockHit = true;
    shrink(game.paddle1Size);
    // Clears the paddle's whole band, so no ends of the wider paddle stay on the screen.
    fillRect(20, 190, 299, 199, 0);
}

void shrinkPaddle2() {
    game.effectBlockHit = true;
    shrink(game.paddle2Size);
    fillRect(20, 20, 299, 29, 0);
}

} // namespace zax
