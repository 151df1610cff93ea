#pragma once
// The variables that more than one part of the game reads or writes, in a
// record for each owner: the settings file, the program's stage, the
// campaign and the match. Tables owned by one part live with it (the glow
// levels with the palette, the delay unit with the delay, the Sound Blaster
// port with the sound).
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
// The letter the state report shows for it: l, r or s; 0 for none.
char paddleCmdLetter(PaddleCmd c);

// The state report shows the numbers.
enum class GameMode : std::uint8_t { none = 0, campaign = 1, twoPlayers = 2 };

// How far the start-up has come: the error screen tells a missing settings
// file from other failures by it. The state report shows the numbers.
enum class StartupStage : std::uint8_t { notStarted = 0, readingSettings = 1, started = 2 };

// The values of the settings file, read at start-up.
struct Settings {
    int soundOn = 0;
    float frameDelay = 0;
};

// What the program is doing: how far the start-up has come, and which game
// the menu chose (the menu runs while it is twoPlayers).
struct ProgramStage {
    StartupStage startupStage = StartupStage::notStarted;
    GameMode gameMode = GameMode::none;
};

// The campaign's progress, kept from game to game.
struct Campaign {
    int level = 0;
    int wins1 = 0;
    int wins2 = 0;
};

// The match: the level played, the ball, the paddles and the score.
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
    int points1 = 0;
    int points2 = 0;
    int paddle1Speed = 0;
    int paddle2SpeedLevel = 0;
    int paddle1Size = 0;
    int paddle2Size = 0;
    int paddle2Speed = 0;
    bool effectBlockHit = false;
    int wallStyle = 0;
    bool quitGame = false;
    bool roundOver = false;
    bool gameOver = false;
};

extern Settings settings;
extern ProgramStage program;
extern Campaign campaign;
extern GameState game;

// The start values that loadSprites sets (speeds, sizes, level, mode); the
// glow levels' are the palette's.
void setMatchStartValues();
// Speeds and sizes as every rally starts with them.
void resetRallyEffects();
// Back to level 1 and the menu, win counters cleared: a campaign is over.
void endCampaign();

} // namespace zax
