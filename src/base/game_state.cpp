/*
 * Defines the four shared records and the helpers that name directions and commands for display or
 * put parts of the records back to start values.
 */
#include "base/game_state.h"

namespace zax {

Settings settings;
ProgramStage program;
Campaign campaign;
GameState game;

const char* ballDirName(BallDir d) {
    switch (d) {
    case BallDir::northEast: return "NE";
    case BallDir::southEast: return "SE";
    case BallDir::southWest: return "SW";
    case BallDir::northWest: return "NW";
    case BallDir::none: break;
    }
    return "";
}

char paddleCmdLetter(PaddleCmd c) {
    switch (c) {
    case PaddleCmd::left: return 'l';
    case PaddleCmd::right: return 'r';
    case PaddleCmd::stop: return 's';
    case PaddleCmd::none: break;
    }
    return 0;
}

// Level 2 goes with speed 1 for paddle 2: the effects keep the speed one below the level.
void resetRallyEffects() {
    game.paddle1Speed = 2;
    game.paddle2SpeedLevel = 2;
    game.paddle2Speed = 1;
    game.paddle1Size = 0;
    game.paddle2Size = 0;
}

void endCampaign() {
    campaign.level = 1;
    campaign.wins1 = 0;
    campaign.wins2 = 0;
    program.gameMode = GameMode::twoPlayers;
}

// The win counters stay as they are, unlike in endCampaign.
void setMatchStartValues() {
    resetRallyEffects();
    campaign.level = 1;
    program.gameMode = GameMode::twoPlayers;
}

} // namespace zax
