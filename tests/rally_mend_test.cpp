// The mend of rallies that never end: nothing changes before the mark, after
// it the computer's returns are nudged and, later, its following slowed; and
// the old levels whose rallies went on for ever now end, the same way each time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "base/random.h"
#include "content_tools.h"
#include "core/ball.h"
#include "engine_fixture.h"
#include "play/paddles.h"
#include "play/rally_mend.h"

namespace rally_mend_test {

using fixture::EngineTest;
using zax::game;
using zax::rallyMendFrames;

// A ball rising into paddle 2's face at (100, 30); the step turns it down
// at (101, 31). Then the mend's look at the frame, `frames` into the rally.
struct Return {
    int ballX = 0;
    zax::BallDir dir = zax::BallDir::none;
};
Return returnOffPaddle2(int frames, int seed = 1) {
    zax::seedRandom(static_cast<std::uint64_t>(seed));
    zax::startRallyMend();
    zax::rallyMend.frames = frames - 1;
    game.ballX = 100;
    game.ballY = 30;
    game.ballDir = zax::BallDir::northEast;
    game.paddle2X = 95;
    zax::drawPaddle2();
    zax::BallDir before = game.ballDir;
    zax::stepBall();
    zax::mendRally(before);
    return {game.ballX, game.ballDir};
}

class RallyMendTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        zax::program.gameMode = zax::GameMode::campaign;
    }
};

TEST_F(RallyMendTest, ReturnsChangeOnlyPastTheMarkAndOnlyAgainstTheComputer) {
    struct Case {
        int frames;
        zax::GameMode mode;
        bool nudged;
    } cases[] = {
        {1, zax::GameMode::campaign, false},
        {rallyMendFrames, zax::GameMode::campaign, false},
        {rallyMendFrames + 1, zax::GameMode::campaign, true},
        {3 * rallyMendFrames, zax::GameMode::campaign, true},
        {rallyMendFrames + 1, zax::GameMode::twoPlayers, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frames) + " mode " +
                     std::to_string(static_cast<int>(c.mode)));
        zax::fillRect(0, 0, 319, 199, 0);
        zax::program.gameMode = c.mode;
        Return r = returnOffPaddle2(c.frames);
        EXPECT_EQ(r.dir, zax::BallDir::southEast);
        EXPECT_EQ(game.ballY, 31);
        int moved = r.ballX - 101;
        if (c.nudged) {
            EXPECT_NE(moved, 0);
            EXPECT_LE(std::abs(moved), 8);
        } else {
            EXPECT_EQ(moved, 0);
        }
        // The ball is drawn where it now is, and nothing of it is left behind.
        for (int x = 90; x < 125; ++x) {
            bool inBall = x >= r.ballX && x < r.ballX + 9;
            EXPECT_EQ(zax::getPixel(x, 35), inBall ? 15 : 0) << x;
        }
    }
}

TEST_F(RallyMendTest, TheNudgeComesFromTheSeedAndSpreadsBothWays) {
    std::set<int> seen;
    for (int seed = 1; seed <= 60; ++seed) {
        zax::fillRect(0, 0, 319, 199, 0);
        int x = returnOffPaddle2(rallyMendFrames + 1, seed).ballX;
        zax::fillRect(0, 0, 319, 199, 0);
        EXPECT_EQ(returnOffPaddle2(rallyMendFrames + 1, seed).ballX, x) << seed;
        seen.insert(x - 101);
    }
    EXPECT_TRUE(seen.count(-8) || seen.count(-7));
    EXPECT_TRUE(seen.count(8) || seen.count(7));
    EXPECT_FALSE(seen.count(0));
}

TEST_F(RallyMendTest, TheNudgeNeverPutsTheBallIntoAnything) {
    // Block pixels at row 40 just beside the ball's square: the ball may move
    // only into the gap between them, which is 3 pixels to the right.
    zax::fillRect(20, 40, 99, 59, 7);
    zax::fillRect(114, 40, 299, 59, 7);
    for (int seed = 1; seed <= 40; ++seed) {
        zax::fillRect(100, 31, 113, 39, 0);
        int x = returnOffPaddle2(rallyMendFrames + 1, seed).ballX;
        EXPECT_GE(x, 100) << seed;
        EXPECT_LE(x, 104) << seed;
        EXPECT_EQ(zax::getPixel(99, 40), 7);
        EXPECT_EQ(zax::getPixel(114, 40), 7);
    }
}

TEST_F(RallyMendTest, TheComputerFollowsAtHalfSpeedOnlyLate) {
    struct Case {
        int frames;
        int moves; // in 10 frames of following
    } cases[] = {{1, 10},
                 {rallyMendFrames + 1, 10},
                 {2 * rallyMendFrames - 4, 7},
                 {2 * rallyMendFrames + 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        zax::startRallyMend();
        zax::rallyMend.frames = c.frames - 1;
        game.paddle2X = 100;
        game.ballX = 200;
        game.ballDir = zax::BallDir::northWest;
        for (int i = 0; i < 10; ++i) {
            ++zax::rallyMend.frames;
            zax::movePaddle2Computer();
        }
        EXPECT_EQ(game.paddle2X, 100 + c.moves);
    }
    // Two people play by the rules at any length.
    zax::program.gameMode = zax::GameMode::twoPlayers;
    zax::rallyMend.frames = 3 * rallyMendFrames;
    game.paddle2X = 100;
    zax::movePaddle2Computer();
    ++zax::rallyMend.frames;
    zax::movePaddle2Computer();
    EXPECT_EQ(game.paddle2X, 102);
}

TEST_F(RallyMendTest, EveryServeStartsTheCountAgain) {
    zax::rallyMend.frames = 5 * rallyMendFrames;
    zax::newServe();
    EXPECT_EQ(zax::rallyMend.frames, 0);
}

} // namespace rally_mend_test

namespace rally_mend_test {

namespace fs = std::filesystem;
using content::quoted;
using content::runTool;

int numberAfter(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + "(-?[0-9]+)"))) return -1;
    return std::stoi(m[1]);
}

// The old levels whose loops a standing paddle or a following player kept up
// with the computer for ever: played well past the mark, every rally ends,
// and the same seed plays the same rallies. The check still finds the loops
// (a level must not lean on the mend).
struct Loop {
    int level;
    int parkedX;    // where a paddle left standing keeps a loop up past the mark
    int followSeed; // whose serves bring the follower into a loop
};
class LoopLevels : public ::testing::TestWithParam<Loop> {};

TEST_P(LoopLevels, EveryRallyEndsPastTheMark) {
    const Loop& loop = GetParam();
    std::string file = quoted((fs::path(ZAX_SOURCE_DIR) / "tests/levels" /
                               ("endless" + std::to_string(loop.level) + ".zxb"))
                                  .string());
    std::string dir = " --dir " + quoted(fs::path(ZAX_GAME_DIR).string());
    std::string cap = " --rally-cap " + std::to_string(8 * rallyMendFrames);
    for (const std::string& player :
         {" --seed 1 --parked " + std::to_string(loop.parkedX),
          " --seed " + std::to_string(loop.followSeed) + " --model follow-0.15s"}) {
        SCOPED_TRACE(player);
        std::string args = "rate --json --serves 10" + cap + dir + player + " " + file;
        auto run = runTool("zaxball-level", args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(numberAfter(run.output, "\"unfinished\": "), 0) << run.output;
        EXPECT_GT(numberAfter(run.output, "\"longestRallyFrames\": "), rallyMendFrames)
            << run.output;
        EXPECT_EQ(runTool("zaxball-level", args).output, run.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Old, LoopLevels,
                         ::testing::Values(Loop{3, 251, 1}, Loop{11, 215, 1}, Loop{14, 227, 1},
                                           Loop{38, 251, 2}),
                         [](const ::testing::TestParamInfo<Loop>& info) {
                             return "endless" + std::to_string(info.param.level);
                         });

} // namespace rally_mend_test
