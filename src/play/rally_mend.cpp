#include "play/rally_mend.h"

#include "base/random.h"
#include "base/rounding.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax {

RallyMend rallyMend;

namespace {

constexpr int largestNudge = 8;

bool mended() {
    return program.gameMode == GameMode::campaign;
}

bool squareClear(int x, int y) {
    if (x < 0 || x + 9 >= screenWidth) return false;
    for (int py = y; py <= y + 9; ++py)
        for (int px = x; px <= x + 9; ++px)
            if (getPixel(px, py) != 0) return false;
    return true;
}

// The ball moved sideways by up to `largestNudge` pixels, never into
// anything solid: the largest part of the roll that finds its square clear.
// Its old square is cleared as the next step would have done.
void nudgeBall() {
    int r = floorValue(randomFraction() * (2 * largestNudge)); // 0..15
    int nudge = r < largestNudge ? r - largestNudge : r - largestNudge + 1;
    fillRect(game.ballX, game.ballY, game.ballX + 9, game.ballY + 9, 0);
    int step = nudge > 0 ? 1 : -1;
    for (int n = nudge; n != 0; n -= step) {
        if (squareClear(game.ballX + n, game.ballY)) {
            game.ballX += n;
            break;
        }
    }
    putSprite(game.ballX, game.ballY, sprites.ballSprite);
}

} // namespace

void startRallyMend() {
    rallyMend = {};
}

void mendRally(BallDir before) {
    ++rallyMend.frames;
    if (!mended() || rallyMend.frames <= rallyMendFrames) return;
    // The computer's face is the only thing above the blocks that turns a
    // rising ball down.
    bool returned = isNorth(before) && isSouth(game.ballDir) && game.ballY > 20 && game.ballY <= 31;
    if (returned) nudgeBall();
}

bool computerFollowPaused() {
    return mended() && rallyMend.frames > 2 * rallyMendFrames && rallyMend.frames % 2 == 1;
}

} // namespace zax
