#pragma once
// Tuning a level for play: few block changes that keep the rally check
// passing while no player standing anywhere wins, rallies end for good
// players, and a player who follows the ball a quarter second late still
// wins a fair share of games.
//
// The ball's way is fixed by the field once paddle 1 returns it off its
// face: a paddle only decides whether it meets the ball. So one run of
// rallies with paddle 1's whole row as its face (every ball returned, the
// computer playing by its own rules) tells for every place at once whether
// a paddle left standing there would have won each rally: it would when
// every ball came down inside its width before the computer missed. The
// same run gives the length of a rally for a player who misses nothing.
// Runs the game's own code: the thread rules of check.h hold.
#include <set>
#include <utility>
#include <vector>

#include "check.h"
#include "mend.h"

namespace zax::leveltool {

// Player 1's chance of a game to 4 points, each point won with chance p.
double gameChance(double pointChance);

struct StandingPlay {
    int rallies = 0;
    // Points a paddle left standing at x would have won, x 0..300.
    std::vector<int> wonAt;
    int worstX = 149;
    int worstWon = 0;
    int idleWon = 0;       // standing at the serve place, x 149
    int longRallies = 0;   // rallies the computer kept up past the cap
    double meanFrames = 0; // of a rally that player 1 never loses
};

// `rallies` serves, the game's random generator seeded with `seed`.
StandingPlay standingPlay(const LevelData& level, int levelNumber, int rallies, unsigned seed,
                          int rallyFrameCap = 7000);

// The cells next to the ball's way from each of the four serves until it
// first comes down to paddle 1's row, both paddles returning every ball;
// or those of the serves going the given ways only.
inline const std::vector<BallDir> allServeWays = {BallDir::northEast, BallDir::southEast,
                                                  BallDir::southWest, BallDir::northWest};
std::set<std::pair<int, int>> serveWayCells(const LevelData& level, int levelNumber,
                                            const std::vector<BallDir>& serves = allServeWays);

struct TuneOptions {
    int rallies = 240;     // of the standing-play run
    int modelServes = 100; // served to the 0.25 s following player
    // A rally longer than this (50 s) counts as one that never ends: well
    // inside the 100 s at which the rating gives up on a rally.
    int rallyFrameCap = 3500;
    unsigned seed = 1000; // both, apart from the seeds the campaign is measured with
    int maxChanges = 8;   // cells
    int steps = 500;      // changes tried
    // Fields drawn at random, each a random number of edits up to
    // maxChanges away, before the walk sets out from the best of them: the
    // walk alone stays near a field whose neighbours all fail the check.
    int restarts = 0;
    // Edits only on the serve's ways: an idle player's points are almost
    // all serves the computer returns onto a block that sends the ball
    // straight back up past it, before paddle 1 has touched the ball.
    bool nearServe = false;
    // A field that meets the targets by the estimate above is played for
    // real as well, whole games on seeds of its own: idle, parked at every
    // 4th place, the 0.25 s follower, and every model's rallies for any that
    // do not end. 0: the estimate alone.
    int proofGames = 0;
    double startTemperature = 2;
    int limitFrames = campaignLimitFrames;
};

struct TuneScore {
    bool checked = false;    // the rally check passes
    int trapped = 0;         // else its trapped entry states
    double idleGame = 0;     // chance of a game won standing at the serve place
    double standingGame = 0; // the same at the worst place
    int standingX = 149;
    double longShare = 0;   // rallies a faultless player 1 never ends
    double followShare = 0; // points of the 0.25 s following player
    double followGame = 0;
    double longestRallySeconds = 0; // the check's longest rally in a loop that ends
    bool proved = false;            // played for real: the counts below
    int idleWon = 0, parkedWon = 0, parkedX = 0, followWon = 0, unfinished = 0;
    double penalty = 0; // 0: every target met with its margin
};
TuneScore scoreLevel(const LevelData& level, int levelNumber, const TuneOptions& options);

struct TuneResult {
    std::vector<BlockChange> changes;
    TuneScore before, after;
    int tried = 0; // levels scored
};
// A search, deterministic for its options and the level's number, over
// fields at most `maxChanges` cells from the level: it stops when every
// target is met and otherwise keeps the best field it found.
// `progress`, when given, hears of every step taken.
TuneResult tuneLevel(LevelData& level, int levelNumber, const TuneOptions& options,
                     void (*progress)(const TuneScore&, const std::vector<BlockChange>&) = nullptr);

} // namespace zax::leveltool
