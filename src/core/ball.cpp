#include "core/ball.h"

#include "base/game_state.h"
#include "core/effects.h"
#include "sound/sound.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax {

int hitSound = 0;

namespace {

// Beyond the left and right screen edges the field is closed: such a probe
// is solid, in a colour that triggers nothing, so the ball never leaves the
// screen on a field without side walls.
constexpr int screenEdgeColour = 256;

struct Direction {
    int dx, dy;         // the move
    bool rowAtBottom;   // leading row: y + 9 (south) or y (north)
    bool columnAtRight; // leading column: x + 9 (east) or x (west)
    BallDir both;       // new direction when both probes hit
    BallDir rowOnly;    // ... when only the row probe hits
    BallDir columnOnly; // ... when only the column probe hits
};

using enum BallDir;

// By BallDir, north-east to north-west.
constexpr Direction directions[4] = {
    {1, -1, false, true, southWest, southEast, northWest},
    {1, 1, true, true, northWest, northEast, southWest},
    {-1, 1, true, false, northEast, northWest, southEast},
    {-1, -1, false, false, southEast, southWest, northEast},
};

// A ball with no direction yet moves as north-west.
const Direction& currentDirection() {
    return game.ballDir == BallDir::none ? directions[3]
                                         : directions[static_cast<int>(game.ballDir)];
}

int probe(int x, int y) {
    if ((x < 0 || x >= screenWidth) && y >= 0 && y < screenHeight) return screenEdgeColour;
    return getPixel(x, y);
}

using Effect = void (*)();
struct ColourEntry {
    int colour;
    Effect effect; // null: a sound colour
    int sound;
};

constexpr ColourEntry colourTable[10] = {
    {49, slowPaddle2, 0},    {32, slowPaddle1, 0},    {2, speedUpPaddle2, 0},
    {1, speedUpPaddle1, 0},  {14, enlargePaddle1, 0}, {44, enlargePaddle2, 0},
    {113, shrinkPaddle1, 0}, {185, shrinkPaddle2, 0}, {64, nullptr, 11},
    {201, nullptr, 12},
};

void act(const ColourEntry& entry) {
    if (entry.effect) {
        entry.effect();
    } else {
        hitSound = entry.sound;
        game.effectBlockHit = true;
    }
}

// Reverses one axis: the move is completed, then undone twice over.
void bounce(BallDir newDir, bool reverseX, bool reverseY, const Direction& d) {
    if (reverseX) game.ballX -= 2 * d.dx;
    if (reverseY) game.ballY -= 2 * d.dy;
    game.ballDir = newDir;
    game.ballBounced = true;
}

int soundForBounce() {
    if (hitSound == 11) return 4;
    if (hitSound == 12) return 5;
    return game.effectBlockHit ? 2 : 1;
}

} // namespace

void applyBlockColour(int colour) {
    for (const auto& entry : colourTable) {
        if (entry.colour == colour) {
            act(entry);
            return;
        }
    }
}

void applyBlockColour(int rowColour, int columnColour) {
    bool northWest = game.ballDir == BallDir::northWest;
    for (int i = 0; i < 10; ++i) {
        const auto& entry = colourTable[i];
        bool matches = (northWest && i < 4)
                           ? (rowColour == entry.colour && columnColour == entry.colour)
                           : (rowColour == entry.colour || columnColour == entry.colour);
        if (matches) {
            act(entry);
            return;
        }
    }
}

void stepBall() {
    fillRect(game.ballX, game.ballY, game.ballX + 9, game.ballY + 9, 0);
    const Direction& d = currentDirection();
    game.ballX += d.dx;
    game.ballY += d.dy;
    int x = game.ballX, y = game.ballY;
    int rowY = d.rowAtBottom ? y + 9 : y;
    int columnX = d.columnAtRight ? x + 9 : x;
    for (int i = 1; i <= 9; ++i) {
        int a = probe(x + i, rowY);
        int b = probe(columnX, y + i);
        if (a > 0 && b > 0) {
            applyBlockColour(a, b);
            bounce(d.both, true, true, d);
        } else if (a > 0) {
            applyBlockColour(a);
            bounce(d.rowOnly, false, true, d);
        } else if (b > 0) {
            applyBlockColour(b);
            bounce(d.columnOnly, true, false, d);
        }
        if (game.ballBounced) break;
    }
    if (game.ballBounced && settings.soundOn != 0) {
        placeSoundByBall(game.ballX);
        playSound(soundForBounce());
    }
    game.effectBlockHit = false;
    hitSound = 0;
    game.ballBounced = false;
    if (game.ballY + 10 < 200 && game.ballY > 1)
        putSprite(game.ballX, game.ballY, sprites.ballSprite);
}

} // namespace zax
