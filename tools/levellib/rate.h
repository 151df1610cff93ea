#pragma once
// The rating of a level: a player model with a person's limits plays many
// serves against the real computer opponent, headless, by the game's own
// ball step and paddle moves.
//
// The model sees the ball a reaction time late: each frame it steers its
// paddle (at the paddle's own speed, through the same commands the keys
// give) towards where the ball would be now had it gone on as it was going
// `reactionFrames` frames ago, so a bounce costs it that time. It knows
// nothing of the path ahead, and its aim is off by up to `aimError` pixels,
// drawn afresh each time the ball turns towards it. See check.h for thread use: run from one thread
// only, or in a child process (zaxball-level rate --json FILE).
#include <vector>

#include "check.h"

namespace zax::leveltool {

struct RateOptions {
    int serves = 200;         // rallies played
    unsigned seed = 1;        // of the game's random generator: the same seed, the same games
    int reactionFrames = 14;  // about 0.2 s at the game's 70 frames a second
    int aimError = 12;        // pixels either side
    int rallyFrameCap = 7000; // a rally still going after this (100 s) is counted unfinished
    // Player 1 plays without a paddle (one of no size, which the game draws
    // as nothing): every ball that reaches its row scores, so each rally is
    // the computer's alone.
    bool noPlayer = false;
    // Player 1 never moves: its paddle stays at the serve place.
    bool idlePlayer = false;
    // Player 1 moves its paddle to this x at each serve and leaves it there
    // (-1: it plays).
    int parkedX = -1;
    // The model predicts where the ball will come down, off the walls and
    // blocks, from what it saw, instead of following where it is.
    bool predicting = false;
};

// The family of player models the campaign is rated with: following and
// predicting players with a person's reaction times and aim.
struct PlayerModel {
    const char* name;
    int reactionFrames;
    int aimError;
    bool predicting;
};
const std::vector<PlayerModel>& playerModels();
void applyModel(RateOptions& options, const PlayerModel& model);

struct RateResult {
    int serves = 0;
    int points1 = 0;     // won by the model (player 1, bottom)
    int points2 = 0;     // won by the computer
    int unfinished = 0;  // rallies stopped at the cap: a failure of the level
    double winShare = 0; // points1 / serves: an unfinished rally counts as not won
    double meanRallyFrames = 0;
    int longestRallyFrames = 0;
    // What the check bounds, as measured in play: the longest time from a
    // serve to the first paddle row reached, and from leaving one paddle row
    // (the first time after the ball came to it from the other) to reaching
    // the other, in frames.
    int longestServeFrames = 0;
    int longestSideToSideFrames = 0;
};

// The engine's match values set as a silent campaign game on level
// `levelNumber`, whose field is already drawn: what every play here starts from.
void setUpCampaignMatch(int levelNumber);

// Plays `level` as campaign level `levelNumber`. The sprites must be loaded
// (loadGameSprites). Puts the whole engine state back, the random generator too.
RateResult rateLevel(const LevelData& level, int levelNumber, const RateOptions& options = {});

// Whole games to 4 points, game g seeded with options.seed + g; a game
// still going after ten minutes of play (42,000 frames) is unfinished.
struct GameTally {
    int games = 0;
    int won = 0; // by player 1
    int lost = 0;
    int unfinished = 0;
    long long frames = 0;
    int longestGameFrames = 0;
};
constexpr int gameFrameCap = 42000;
GameTally playGames(const LevelData& level, int levelNumber, const RateOptions& options, int games);

} // namespace zax::leveltool
