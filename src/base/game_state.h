#pragma once
// Every match variable that more than one part of the game reads or writes.
#include <cstdint>
#include <string>

namespace zax {

struct GameState {
    std::string levelName;
    std::string ballDir;
    std::string paddle1Cmd;
    std::string paddle2Cmd;
    int paddle1X = 0;
    int paddle2X = 0;
    int ballX = 0;
    int ballY = 0;
    bool ballBounced = false;
    int gameMode = 0;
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
    int startupStage = 0;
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
