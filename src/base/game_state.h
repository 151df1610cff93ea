#pragma once
// Every match variable that more than one part of the game reads or writes.
#include <cstdint>
#include <string>

namespace zax {

// The ball's way across the screen: N towards smaller y, E towards larger x;
// none before the first serve.
enum class BallDir : std::uint8_t { northEast, southEast, southWest, northWest, none };
constexpr bool isNorth(BallDir d) {
    return d == BallDir::northEast || d == BallDir::northWest;
}
constexpr bool isSouth(BallDir d) {
    return d == BallDir::southEast || d == BallDir::southWest;
}
constexpr bool isEast(BallDir d) {
    return d == BallDir::northEast || d == BallDir::southEast;
}
// "NE", "SE", "SW", "NW", or "" for none: the names the state report and the
// tools show.
const char* ballDirName(BallDir d);

// A paddle's movement command; none until a key or the computer gives one.
enum class PaddleCmd : std::uint8_t { none, left, right, stop };
// The letter the state report shows for it: l, r, s, or none for none.
char paddleCmdLetter(PaddleCmd c);

// The state report shows the numbers.
enum class GameMode : std::uint8_t { none = 0, campaign = 1, twoPlayers = 2 };

// How far the start-up has come: the error screen tells a missing settings
// file from other failures by it. The state report shows the numbers.
enum class StartupStage : std::uint8_t { notStarted = 0, readingSettings = 1, started = 2 };

struct GameState {
    std::string levelName;
    BallDir ballDir = BallDir::none;
    PaddleCmd paddle1Cmd = PaddleCmd::none;
    PaddleCmd paddle2Cmd = PaddleCmd::none;
    int paddle1X = 0;
    int paddle2X = 0;
    int ballX = 0;
    int ballY = 0;
    bool ballBounced = false;
    GameMode gameMode = GameMode::none;
    int points1 = 0;
    int points2 = 0;
    int glowRed = 0;
    int glowGreen = 0;
    int glowBlue = 0;
    int wins1 = 0;
    int wins2 = 0;
    int paddle1Speed = 0;
    int paddle2SpeedLevel = 0;
    int paddle1Size = 0;
    int paddle2Size = 0;
    int paddle2Speed = 0;
    int level = 0;
    bool effectBlockHit = false;
    int wallStyle = 0;
    StartupStage startupStage = StartupStage::notStarted;
    int soundOn = 0;
    float frameDelay = 0;
    int sbBase = 0;
    std::int32_t delayUnit = 0;
    bool quitGame = false;
    bool roundOver = false;
    bool gameOver = false;
};

extern GameState game;

// The start values that loadSprites sets (speeds, sizes, level, mode, glow).
void setMatchStartValues();
// Speeds and sizes as every rally starts with them.
void resetRallyEffects();
// Back to level 1 and the menu, win counters cleared: a campaign is over.
void endCampaign();

} // namespace zax
