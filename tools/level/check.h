#pragma once
// The trap check: the ball followed exactly as the game moves it, by the
// game's own ball step on the drawn arena, with the paddles left out.
//
// The ball is "between the paddle rows" while its 10 x 10 square lies within
// pixel rows 30..189, that is 30 <= ballY <= 180. It "reaches a paddle row"
// with the first step after which ballY <= 29 or ballY >= 181: the step that
// has just probed row 29 (the lowest row of the top paddle's strip 20..29) or
// row 190 (the highest of the bottom paddle's strip 190..199). A paddle there
// would have been hit; without one the ball would go on to score.
//
// The ball enters the field from
//   - the serve: (154, 94) in each of the four directions;
//   - the top paddle: ballY 30 or 31 moving south ("SE", "SW"). A bounce off
//     the paddle's face takes the ball from ballY 30 to 31, one pixel on in x;
//     one off a paddle that slid under it puts it at 30 or at a smaller y,
//     from where it passes 30;
//   - the bottom paddle, likewise: ballY 180 or 179 moving north;
// at every x the ball can have: 20..290 between side walls, 0..310 without
// (at ballY 31 and 179, x one pixel on from an x in that range).
//
// A level holds a trap when the ball, from one of these states, never reaches
// a paddle row: the field is fixed, so that is a loop of states
// (ballX, ballY, ballDir). One thing does change the field: the erase at the
// start of each step clears the ball's whole 10 x 10 square, and a bounce or
// a corner the probes do not read can leave block pixels inside it, which
// are then erased ("nibbled"). The check follows that exactly too: while the
// field is as drawn, results are shared between paths; after a nibble the
// path is followed on its own changed field until it ends or repeats a state
// with no further change.
#include <string>

namespace zax::leveltool {

struct BallState {
    int x = 0, y = 0;
    int dir = 0; // 0 "NE", 1 "SE", 2 "SW", 3 "NW"
};
std::string describe(const BallState& s); // "(154,94) NE"

struct CheckResult {
    bool serveBlocked = false;
    std::string serveDetail; // the cells whose pixels lie in the serve square
    bool trapped = false;
    BallState trapEntry; // an entry state from which the ball never gets out
    BallState trapLoop;  // a state of the loop it ends in
    int trapLoopFrames = 0;
    int trappedEntries = 0; // entry states from which the ball never gets out
    int longestFrames = 0;  // the longest way from an entry to a paddle row
    BallState longestFrom;
    int entryStates = 0;
    int nibblingEntries = 0; // entries whose way erases pixels of the field
    bool passed() const { return !serveBlocked && !trapped; }
};

// Checks the arena now in the frame buffer (drawn by drawArena for the level
// in the level grid and wall style). Leaves the frame buffer as it found it.
CheckResult checkArena();

} // namespace zax::leveltool
