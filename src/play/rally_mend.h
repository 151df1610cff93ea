#pragma once
// The mend for rallies that never end. On some fields the ball settles in a
// loop through both paddles that the computer keeps up for ever, and one a
// paddle standing still keeps up too. No rally that ends in real play lasts
// anywhere near two minutes (the level tool counts a rally past 100 s as a
// fault of the level), so only a rally past that mark is changed, and every
// shorter one plays exactly as before:
//   - from rallyMendFrames on, each ball the computer returns leaves its face
//     a few pixels to one side (a roll of the game's own random generator),
//     which a paddle that follows the ball absorbs and one that stands still
//     does not;
//   - from twice that on, the computer follows a rising ball at half its
//     speed, so a rally two good paddles keep up ends with its miss.
// Only the game against the computer is mended: two people end a rally
// whenever they like.
#include "base/game_state.h"

namespace zax {

constexpr int rallyMendFrames = 8400; // two minutes at 70 frames a second

struct RallyMend {
    int frames = 0; // frames since the serve
};

extern RallyMend rallyMend;

// At every serve.
void startRallyMend();
// Once a frame, after the ball's step; `before` is the ball's direction
// before it.
void mendRally(BallDir before);
// The computer skips this frame's follow step.
bool computerFollowPaused();

} // namespace zax
