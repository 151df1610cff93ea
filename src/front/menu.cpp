#include "front/menu.h"

#include "core/game_state.h"
#include "play/level.h"

namespace zax {

// Until the menu is built: a two-player game on level1.
void mainMenu() {
    game.gameMode = 2;
    game.levelName = "level1";
    loadLevel();
    game.levelName.clear();
}

void drawMainMenu() {}
void enterLevelName() {}

} // namespace zax
