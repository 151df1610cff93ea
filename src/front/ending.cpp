#include "front/ending.h"

#include "core/game_state.h"

namespace zax {

void scatterStars() {}
void areaBeatenScreen() {}
void campaignCompletedScreen() {
    game.level = 1;
    game.wins1 = 0;
    game.wins2 = 0;
    game.gameMode = 2;
}
void showCredits() {}
void thanksScreen() {}

} // namespace zax
