// Frames of a rally per second, headless, on a test level.
#include <benchmark/benchmark.h>

#include "base/game_state.h"
#include "core/flow.h"
#include "play/level.h"
#include "video/images.h"
#include "video/palette.h"
#include "video/screen.h"

namespace {

// Fills the sprites with flat colours made in memory, and runs before the timing loop, so its cost
// stays out of the figure.
void setUpRally() {
    zax::resetGame();
    zax::setGraphicsMode();
    zax::setGlowStartValues();
    zax::setMatchStartValues();
    for (auto& s : zax::sprites.blockSprites)
        s = zax::makeSprite(20, 20, std::vector<std::uint8_t>(400, 7));
    // Widths run 20, 30, 40; each eraser matches the paddles at its index in size.
    for (int i = 0; i < 3; ++i) {
        int w = 20 + 10 * i;
        zax::sprites.paddle1Sprites[i] =
            zax::makeSprite(w, 10, std::vector<std::uint8_t>(w * 10, 9));
        zax::sprites.paddle2Sprites[i] =
            zax::makeSprite(w, 10, std::vector<std::uint8_t>(w * 10, 12));
        zax::sprites.eraser[i] = zax::makeSprite(w, 10, std::vector<std::uint8_t>(w * 10, 0));
    }
    zax::sprites.ballSprite = zax::makeSprite(9, 9, std::vector<std::uint8_t>(81, 15));
    zax::game.wallStyle = 1;
    // c takes 2, 5, 8, 11 and 14: five cells set, two skipped between neighbours.
    for (int c = 2; c <= 15; c += 3)
        zax::levelGrid.at(c, 4) = 5;
    zax::program.gameMode = zax::GameMode::campaign;
    zax::newServe();
    zax::drawArena();
}

void BM_RallyFrame(benchmark::State& state) {
    setUpRally();
    for (auto _ : state) {
        zax::playFrame();
        // Without a new serve the later iterations would time a finished round; the serve's own
        // cost counts in the timing.
        if (zax::game.roundOver) {
            zax::game.roundOver = false;
            zax::newServe();
        }
    }
    // One iteration is one frame, so items per second reads as frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RallyFrame);

} // namespace
