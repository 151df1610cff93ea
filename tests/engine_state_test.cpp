// The engine's state in one place: a saved copy puts back everything a game
// changes, and a reset leaves nothing of the game before it.
#include <gtest/gtest.h>

#include "base/keyboard.h"
#include "base/random.h"
#include "core/ball.h"
#include "core/engine_state.h"
#include "engine_fixture.h"
#include "front/error_screen.h"
#include "host/state_report.h"
#include "play/pieces.h"

namespace engine_state_test {

using fixture::EngineTest;

// Frames of a campaign rally with sound, keys for player 1 and the
// computer's random moves, then a change to every record the report shows.
void playAWhile() {
    zax::program.gameMode = zax::GameMode::campaign;
    zax::settings.soundOn = 1;
    zax::soundBank.assign(6, {});
    zax::startPortTrace();
    zax::newServe();
    zax::drawArena();
    for (int i = 0; i < 400 && !zax::game.roundOver; ++i) {
        if (i % 9 == 0) zax::pushKey({static_cast<std::uint8_t>(i % 2 ? 'a' : 'd'), 0});
        zax::playFrame();
    }
    zax::pushKey({'x', 0});
    zax::campaign.level = 12;
    zax::campaign.wins1 = 11;
    zax::program.startupStage = zax::StartupStage::readingSettings;
    zax::fileFound = true;
    zax::setTextMode();
    zax::writeLine("afterwards");
}

TEST_F(EngineTest, ASavedStateComesBackWholeAfterPlay) {
    zax::seedRandom(99);
    zax::EngineState saved = zax::saveEngineState();
    std::string before = zax::stateReport(0);
    playAWhile();
    ASSERT_NE(zax::stateReport(0), before);
    ASSERT_NE(zax::randomGenerator.state, saved.randomGenerator.state);
    zax::restoreEngineState(saved);
    EXPECT_EQ(zax::stateReport(0), before);
    EXPECT_EQ(zax::randomGenerator.state, saved.randomGenerator.state);
    EXPECT_EQ(zax::keyQueue.keyReads, saved.keyQueue.keyReads);
    EXPECT_EQ(zax::keyQueue.keyCount, 0);
    EXPECT_EQ(zax::soundBank.size(), saved.soundBank.size());
    EXPECT_FALSE(zax::soundPorts.tracing);
}

TEST_F(EngineTest, AResetLeavesNothingOfTheGameBefore) {
    zax::resetGame();
    std::string fresh = zax::stateReport(0);
    auto freshRandom = zax::randomGenerator.state;
    auto freshBank = zax::soundBank.size();
    zax::setGraphicsMode();
    playAWhile();
    zax::resetGame();
    EXPECT_EQ(zax::stateReport(0), fresh);
    EXPECT_EQ(zax::randomGenerator.state, freshRandom);
    EXPECT_EQ(zax::keyQueue.keyReads, 0);
    EXPECT_EQ(zax::keyQueue.keyCount, 0);
    EXPECT_EQ(zax::soundBank.size(), freshBank);
    EXPECT_EQ(zax::hitSound, 0);
}

} // namespace engine_state_test
