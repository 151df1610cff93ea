#pragma once
// The rally check: does every rally of a level alternate between the paddles?
//
// The ball is followed exactly as the game moves it, by the game's own ball
// step, on the drawn arena with each paddle row drawn as a paddle across its
// whole width (x 20..299 between side walls, 0..319 without). A paddle there
// returns the ball as the real paddle's face does, so a ball that comes back
// to its own side is sent back into the field, and the check goes on from there.
//
// The ball "reaches" the top row with the step from ballY 30 moving north (the
// step that probes pixel row 29, the face of paddle 2) and the bottom row with
// the step from ballY 180 moving south (row 190, the face of paddle 1).
//
// It "leaves" a row in one of these states, which together are every way the
// ball comes back into the field from a paddle, wherever that paddle stood:
//   - the top row: ballY 30 or 31 moving south ("SE", "SW"). A bounce off the
//     face takes the ball from ballY 30 to 31, one pixel on in x; one off a
//     paddle that slid under it puts it at 30 or at a smaller y, from where
//     it passes 30;
//   - the bottom row, likewise: ballY 180 or 179 moving north;
// at every x the ball can have: 20..290 between side walls, 0..310 without.
// And the serve: (154, 94) in each of the four directions.
//
// A level passes when
//   - no block pixel lies in the serve square (154,94)-(163,103);
//   - from every state leaving one row the ball reaches the OTHER row, however
//     often it comes back to its own side first (its frames count);
//   - from every serve the ball reaches a paddle row;
//   - (with a limit) none of these takes more frames than the limit.
// Otherwise the ball runs into a cycle of states that is a trap: one that
// keeps returning to the same paddle (the player never gets the ball, or
// never loses it), or one that touches no paddle row at all.
//
// A rally ends only when a paddle misses, so the check then lets both
// paddles return every ball off their faces and follows the ball from every
// entry state into the cycle it settles in (on the field as it is once the
// ball has stopped nibbling it). A cycle through both rows is an endless
// rally when the computer, by its own rules, keeps it up for ever (see
// loops.h); it is a trap of its own kind, the worst when player 1 keeps it
// up standing still.
//
// One thing changes the field: the erase at the start of each step clears the
// ball's whole 10 x 10 square, and a bounce or a corner that the probes do not
// read can leave block pixels inside it, which are then erased ("nibbled").
// The check follows that exactly: while the field is as drawn, results are
// shared between paths; after a nibble the path is followed on its own changed
// field until it ends or repeats a state with no further change.
//
// Thread use: the check and the rating run the game's own code, which keeps
// its state in the engine's globals (the game record, the level grid, the
// frame buffer, the sprites, the random generator). Call them from one thread
// only, never while another thread runs engine code. checkArena, checkLevel
// and rateLevel put back the whole engine state they found (EngineState), so
// a program that shows its own screen through the engine can call them
// between frames. To rate in the background, run the tool as a child process:
//   zaxball-level rate --json [--serves N] [--seed S] FILE
// which prints one JSON object per file (see RateResult; field names as here).
#include <string>
#include <utility>
#include <vector>

#include "base/game_state.h"
#include "play/level.h"
#include "video/screen.h"

namespace zax::leveltool {

struct BallState {
    int x = 0, y = 0;
    BallDir dir = BallDir::northEast;
};
std::string describe(const BallState& s); // "(154,94) NE"

// A level in memory, as a level file holds it.
struct LevelData {
    LevelGrid grid; // cells of columns 2..15, rows 2..8 are used
    int wallStyle = 0;
};

// The level into the level grid and wall style, and its arena on the screen
// as at a serve of campaign level `levelNumber`.
void drawLevelData(const LevelData& level, int levelNumber);

enum class TrapSide {
    Top,     // the cycle keeps returning to paddle 2's row and never reaches paddle 1
    Bottom,  // the cycle keeps returning to paddle 1's row and never reaches paddle 2
    Neither, // the cycle touches no paddle row
    Both     // an endless rally: the cycle passes both rows and both paddles keep it up
};
const char* describe(TrapSide side); // "top", "bottom", "neither", "both"

struct Trap {
    BallState entry; // the first entry state found that ends in this cycle
    int entries = 0; // how many entry states end in it
    TrapSide keepsTo = TrapSide::Neither;
    int cycleFrames = 0; // frames of one turn of the cycle
    BallState point;     // a state on the cycle
    // The ball's top-left corner after each frame of one turn, starting at
    // `point` (cycleFrames points); the ball square is 10 x 10 from there.
    std::vector<std::pair<int, int>> path;
    // An endless rally that player 1 keeps up without moving, its paddle
    // standing at this x (-1: player 1 has to move).
    int standingX = -1;
};

struct CheckResult {
    bool serveBlocked = false;
    std::string serveDetail; // the cells whose pixels lie in the serve square
    std::vector<Trap> traps; // distinct cycles, in the order found
    int trappedEntries = 0;  // entry states (serves included) ending in a trap
    // The longest time from leaving one paddle row to reaching the other,
    // over the entry states that are not trapped, and where it starts.
    int longestFrames = 0;
    BallState longestFrom;
    // The longest time from a serve to the first paddle row it reaches.
    int serveFrames = 0;
    BallState serveFrom;
    // Rallies both paddles keep up for a while: the ball's cycles through both
    // rows that the computer leaves sooner or later, and the longest mean
    // time it keeps one of them up (player 1 returning every ball).
    int rallyLoops = 0;
    int longestRallyFrames = 0;
    int entryStates = 0;     // serves included
    int nibblingEntries = 0; // entries whose way erases pixels of the field
    bool trapped() const { return !traps.empty(); }
    // No blocked serve, no trap and, for a limit > 0, nothing longer than it.
    bool passed(int limitFrames = 0) const {
        return !serveBlocked && traps.empty() &&
               (limitFrames <= 0 || (longestFrames <= limitFrames && serveFrames <= limitFrames));
    }
};

// The left edges a paddle of size 0 can reach: a step of 4 from inside the
// limits carries it to x 19 or x 281, right edge at x 300.
constexpr int paddleLowestX = 19, paddleHighestX = 281;

// The frame limit the campaign's levels are held to (about 14 s of play).
constexpr int campaignLimitFrames = 1000;

// Checks the arena now in the frame buffer (drawn by drawArena for the level
// in the level grid and wall style). Leaves the engine state as it found it.
// With `stopAfterTrapped` >= 0 the check stops once more entry states than
// that are trapped (for searches that only need to know it is worse). With
// `rallyTimes` it also measures the longest rally (longestRallyFrames),
// which takes longer. Without `rallies` it checks only the ways from side to
// side, not the loops both paddles may keep up.
CheckResult checkArena(int stopAfterTrapped = -1, bool rallyTimes = false, bool rallies = true);

// Draws `level` as campaign level `levelNumber` would be drawn (the number
// shows only on the status line) and checks it. The sprites must be loaded
// (loadGameSprites). Puts back the whole engine state.
CheckResult checkLevel(const LevelData& level, int levelNumber = 1, int stopAfterTrapped = -1);

} // namespace zax::leveltool
