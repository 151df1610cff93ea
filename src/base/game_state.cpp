#include "base/game_state.h"

namespace zax {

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
    game.gameMode = GameMode::twoPlayers;
}

void setMatchStartValues() {
    game.glowRed = 9;
    game.glowGreen = 34;
    game.glowBlue = 34;
    resetRallyEffects();
    game.level = 1;
    game.gameMode = GameMode::twoPlayers;
}

} // namespace zax
