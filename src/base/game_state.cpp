#include "base/game_state.h"

namespace zax {

GameState game;

void resetRallyEffects() {
    game.paddle1Speed = 2;
    game.paddle2SpeedLevel = 2;
    game.paddle2Speed = 1;
    game.paddle1Size = 0;
    game.paddle2Size = 0;
}

void endCampaign() {
    game.level = 1;
    game.wins1 = 0;
    game.wins2 = 0;
    game.gameMode = 2;
}

void setMatchStartValues() {
    game.glowRed = 9;
    game.glowGreen = 34;
    game.glowBlue = 34;
    resetRallyEffects();
    game.level = 1;
    game.gameMode = 2;
}

} // namespace zax
