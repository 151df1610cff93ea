// The frame loop's key handling, the status line, the message box, serves,
// the point effect and the ends of games.
#include <gtest/gtest.h>

#include <map>

#include "base/files.h"
#include "base/keyboard.h"
#include "engine_fixture.h"
#include "fixture.h"
#include "play/pieces.h"
#include "sound/sound.h"

namespace flow_test {

using fixture::EngineTest;
using zax::game;

TEST_F(EngineTest, KeysSetThePaddleCommands) {
    // A key is a character and a scan code, with character 0 for the arrows: 75 left, 77 right, 80
    // down. The up arrow, 72, does nothing. An empty string stands for no command.
    struct Case {
        zax::KeyPress key;
        const char* paddle1Cmd;
        const char* paddle2Cmd;
        bool quit;
    } cases[] = {
        {{'a', 0}, "l", "", false}, {{'A', 0}, "l", "", false}, {{'d', 0}, "r", "", false},
        {{'D', 0}, "r", "", false}, {{'s', 0}, "s", "", false}, {{'S', 0}, "s", "", false},
        {{0, 75}, "", "l", false},  {{0, 77}, "", "r", false},  {{0, 80}, "", "s", false},
        {{0, 72}, "", "", false},   {{'x', 0}, "", "", false},  {{27, 1}, "", "", true},
        {{'K', 0}, "", "", false}, // the scan code's character alone is not an arrow
    };
    for (const auto& c : cases) {
        // The commands and the quit flag last from one case to the next. Without the reset a key
        // that does nothing would seem to give the command before it.
        game.paddle1Cmd = zax::PaddleCmd::none;
        game.paddle2Cmd = zax::PaddleCmd::none;
        game.quitGame = false;
        zax::pushKey(c.key);
        zax::handleKey();
        EXPECT_EQ(fixture::cmdLetter(game.paddle1Cmd), c.paddle1Cmd)
            << int(c.key.code) << "/" << int(c.key.scan);
        EXPECT_EQ(fixture::cmdLetter(game.paddle2Cmd), c.paddle2Cmd)
            << int(c.key.code) << "/" << int(c.key.scan);
        EXPECT_EQ(game.quitGame, c.quit);
    }
}

TEST_F(EngineTest, OneKeyPerFrame) {
    zax::pushKey({'a', 0});
    zax::pushKey({'d', 0});
    zax::handleKey();
    EXPECT_EQ(game.paddle1Cmd, zax::PaddleCmd::left);
    // The second key is still queued and waits for the next frame.
    EXPECT_EQ(zax::keyQueue.keyCount, 1);
}

TEST_F(EngineTest, StatusLineColumnsAndColours) {
    game.points1 = 3;
    game.points2 = 4;
    zax::campaign.wins1 = 12;
    zax::campaign.level = 45;
    zax::program.gameMode = zax::GameMode::campaign;
    zax::drawStatusLine();
    auto rows = zax::screenTextRows();
    EXPECT_EQ(rows[1], " P1:  3 WINS: 12  45  CPU:  4 WINS:   0 ");
    // The colour of the first pixel that is not 0 in an 8 by 8 cell of that row, or 0 for a blank
    // cell. Columns count from 1: column 2 covers x from 8 to 15.
    auto inkOfCell = [](int column) {
        for (int y = 8; y < 16; ++y)
            for (int x = (column - 1) * 8; x < column * 8; ++x)
                if (zax::getPixel(x, y)) return zax::getPixel(x, y);
        return 0;
    };
    EXPECT_EQ(inkOfCell(2), 1);  // P
    EXPECT_EQ(inkOfCell(24), 2); // C
    EXPECT_EQ(inkOfCell(20), 4); // level
    EXPECT_EQ(zax::screen.textColour, 15);
    zax::program.gameMode = zax::GameMode::twoPlayers;
    zax::drawStatusLine();
    // These four characters read "CPU:" in the campaign; the padded " P2:" has the same width.
    EXPECT_EQ(zax::screenTextRows()[1].substr(22, 4), " P2:");
}

TEST_F(EngineTest, MessageBoxLeavesTextStateAlone) {
    // Values the box does not use itself, so that a change left behind would show.
    zax::setTextColour(33);
    zax::setCursor(3, 4);
    zax::drawMessageBox();
    // The first four points go one pixel inward at a time from the corner at (19, 99) and meet the
    // frame colours 105, 1, 32 and 1; (150, 110) is the empty inside.
    EXPECT_EQ(zax::getPixel(19, 99), 105);
    EXPECT_EQ(zax::getPixel(20, 100), 1);
    EXPECT_EQ(zax::getPixel(21, 101), 32);
    EXPECT_EQ(zax::getPixel(22, 102), 1);
    EXPECT_EQ(zax::getPixel(300, 119), 105);
    EXPECT_EQ(zax::getPixel(150, 110), 0);
    EXPECT_EQ(zax::screen.textColour, 33);
    EXPECT_EQ(zax::screen.cursorRow, 3);
}

TEST_F(EngineTest, ServeDirectionsAreEvenlyDrawn) {
    std::map<std::string, int> seen;
    for (int i = 0; i < 4000; ++i) {
        // Set before each serve, so that the check below shows newServe clearing it.
        game.paddle1Cmd = zax::PaddleCmd::right;
        zax::newServe();
        ++seen[zax::ballDirName(game.ballDir)];
        ASSERT_EQ(game.ballX, 154);
        ASSERT_EQ(game.ballY, 94);
        ASSERT_EQ(game.paddle1X, 149);
        ASSERT_EQ(game.paddle2X, 149);
        ASSERT_EQ(game.paddle1Cmd, zax::PaddleCmd::none);
    }
    // Four directions share 4000 serves, about 1000 each. The standard deviation is some 27, so
    // the margin of 120 is over four of them and chance alone hardly fails the test.
    EXPECT_EQ(seen.size(), 4u);
    for (auto& [dir, n] : seen)
        EXPECT_NEAR(n, 1000, 120) << dir;
}

TEST_F(EngineTest, PointEffectAtEachEnd) {
    // The ball past the upper or the lower end, the rows where sparks may appear, and the number
    // of the sound counted from 1.
    struct Case {
        int ballY;
        int paddleSize;
        int stripY1, stripY2;
        int sound;
    } cases[] = {{20, 10, 21, 29, 3}, {190, 20, 191, 199, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ballY);
        // Colour 8 is neither black nor a spark colour, so a pixel in the strip that the effect
        // failed to clear fails the check for at least 20 below.
        zax::fillRect(0, 0, 319, 199, 8);
        // Each sound starts with a byte of its own, so the port trace shows which was played:
        // sound 3 is 0xB2, sound 6 is 0xB5.
        zax::soundBank.assign(6, {});
        for (int k = 0; k < 6; ++k)
            zax::soundBank[k].bytes[0] = static_cast<std::uint8_t>(0xB0 + k);
        zax::settings.soundOn = 1;
        game.ballY = c.ballY;
        game.paddle1X = game.paddle2X = 100;
        game.paddle1Size = game.paddle2Size = c.paddleSize;
        double start = host.t;
        zax::startPortTrace();
        zax::pointEffect();
        auto trace = zax::stopPortTrace();
        EXPECT_EQ(trace[1], (zax::PortAccess{true, 0x225, 0xFF}));
        EXPECT_EQ(trace[2],
                  (zax::PortAccess{true, 0x388, static_cast<std::uint8_t>(0xB0 + c.sound - 1)}));
        // The effect takes 2.5 * 1.0514, about 2.63, on the host's clock.
        EXPECT_NEAR(host.t - start, 2.5 * 1.0514, 0.01);
        int sparks = 0;
        // The scan begins one row above the strip. That row must be black, since a spark there
        // fails the check on y.
        for (int y = c.stripY1 - 1; y <= c.stripY2; ++y)
            for (int x = 20; x <= 299; ++x) {
                int p = zax::getPixel(x, y);
                if (p == 0) continue;
                ++sparks;
                EXPECT_GE(p, 20);
                EXPECT_LE(p, 29);
                EXPECT_GE(y, c.stripY1);
                // Sparks lie in the 20 columns from one past the paddle's position plus its size:
                // 111 to 120 and on to 130 for size 10, 121 to 140 for size 20.
                EXPECT_GE(x, 100 + c.paddleSize + 1);
                EXPECT_LE(x, 100 + c.paddleSize + 20);
            }
        // With no sparks at all the checks inside the loop would pass without testing anything.
        EXPECT_GT(sparks, 5);
    }
}

TEST_F(EngineTest, PointEffectWithTheBallInTheFieldOnlyCentresTheMixer) {
    zax::settings.soundOn = 1;
    // Between the scoring lines: the trace ends after the two accesses, no sound follows and no
    // time passes.
    game.ballY = 100;
    double start = host.t;
    zax::startPortTrace();
    zax::pointEffect();
    auto trace = zax::stopPortTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[1].value, 0xFF);
    EXPECT_EQ(host.t, start);
}

TEST_F(EngineTest, RallyEndsAtTheScoringLines) {
    zax::program.gameMode = zax::GameMode::twoPlayers;
    zax::settings.frameDelay = 0;
    // Each ball starts five lines short of its scoring line and flies towards it; y grows
    // downwards, so NE leads to 20 and SE to 190.
    struct Case {
        int y;
        const char* dir;
        int endY;
    } cases[] = {{25, "NE", 20}, {185, "SE", 190}};
    for (const auto& c : cases) {
        zax::fillRect(0, 0, 319, 199, 0);
        zax::newServe();
        // Set after newServe, which puts the ball in the centre and draws a direction of its own.
        game.ballX = 60; // clear of both paddles
        game.ballY = c.y;
        game.ballDir = fixture::dirNamed(c.dir);
        game.roundOver = false;
        zax::playRally();
        EXPECT_EQ(game.ballY, c.endY);
    }
}

TEST_F(EngineTest, CampaignGameLeftWithEscCountsAsALoss) {
    fixture::TempDir dir;
    fixture::writeGameFiles(dir); // a table where a result of 0 does not enter
    zax::setGameDirectory(dir.path);
    zax::program.gameMode = zax::GameMode::campaign;
    // The player leads 2 to 1 in an unfinished game, yet leaving it gives the computer the 4
    // points of a win and ends the campaign.
    game.points1 = 2;
    game.points2 = 1;
    zax::campaign.wins1 = 0;
    zax::campaign.level = 7;
    host.keyWhenIdle = true;
    zax::finishGame();
    EXPECT_EQ(zax::program.gameMode, zax::GameMode::twoPlayers);
    EXPECT_EQ(zax::campaign.level, 1);
    EXPECT_EQ(zax::campaign.wins1, 0);
    EXPECT_EQ(game.points2, 4);
    EXPECT_EQ(dir.read("HIGHS.DAT").substr(0, 14), "10,\"PLAYER0\"\r\n");
    // The directory is a process-wide setting and dir is about to be removed.
    zax::setGameDirectory(".");
}

TEST_F(EngineTest, TwoPlayerDrawAndItsColour) {
    zax::program.gameMode = zax::GameMode::twoPlayers;
    game.points1 = game.points2 = 1;
    // Wins left over from before, which the end of the game must clear.
    zax::campaign.wins1 = 3;
    host.keyWhenIdle = true;
    double start = host.t;
    zax::finishGame();
    // At least two waits' worth, 2.1028 on the host's clock, must pass.
    EXPECT_GE(host.t - start, 2 * 1.0514);
    auto rows = zax::screenTextRows();
    EXPECT_EQ(rows[0].substr(0, 11), "Final Score");
    EXPECT_EQ(rows[2].substr(0, 13), "Player 1:  1 ");
    EXPECT_EQ(rows[3].substr(0, 13), "Player 2:  1 ");
    EXPECT_EQ(rows[5].substr(0, 15), "We have a draw!");
    EXPECT_EQ(zax::screen.textColour, 4);
    EXPECT_EQ(zax::campaign.wins1, 0);
}

} // namespace flow_test
