// Block effects at their limits, paddle movement limits and the computer opponent.
#include <gtest/gtest.h>

#include "base/random.h"
#include "base/rounding.h"
#include "core/effects.h"
#include "engine_fixture.h"
#include "play/paddles.h"

namespace effects_paddles_test {

using fixture::EngineTest;
using zax::game;

// The speed starts at 2 and stays within 1 to 4. The flag is cleared before each call so that
// every hit has to set it anew, even one that leaves the speed as it was.
TEST_F(EngineTest, SpeedEffectsStopAtTheirLimits) {
    std::vector<int> speeds;
    for (int i = 0; i < 4; ++i) {
        game.effectBlockHit = false;
        zax::speedUpPaddle1();
        EXPECT_TRUE(game.effectBlockHit); // also at the limit
        speeds.push_back(game.paddle1Speed);
    }
    EXPECT_EQ(speeds, (std::vector<int>{3, 4, 4, 4}));
    for (int i = 0; i < 5; ++i)
        zax::slowPaddle1();
    EXPECT_EQ(game.paddle1Speed, 1);
}

// The level runs from 1 to 4, and the computer's speed is one less than it but at least 1: levels
// 1, 2, 3 and 4 give speeds 1, 1, 2 and 3. Both of the lowest levels therefore move it alike.
TEST_F(EngineTest, ComputerSpeedFollowsItsLevel) {
    struct Step {
        void (*effect)();
        int level, speed;
    } steps[] = {{zax::slowPaddle2, 1, 1},    {zax::slowPaddle2, 1, 1},
                 {zax::speedUpPaddle2, 2, 1}, {zax::speedUpPaddle2, 3, 2},
                 {zax::speedUpPaddle2, 4, 3}, {zax::speedUpPaddle2, 4, 3},
                 {zax::slowPaddle2, 3, 2}};
    for (const auto& s : steps) {
        s.effect();
        EXPECT_EQ(game.paddle2SpeedLevel, s.level);
        EXPECT_EQ(game.paddle2Speed, s.speed);
    }
}

// The right limit is 278 less the size, so a paddle grown to size 10 may stand at 268 at most:
// from 275 it is pushed back to 268, while from 265 it stays. At size 20 there is no growth and no
// push. The second paddle differs when it grows to 20: from 270 it lands on 248, ten short of its
// limit, though 258 is left alone.
TEST_F(EngineTest, EnlargingKeepsThePaddleClearOfTheRightWall) {
    struct Case {
        void (*effect)();
        int* size;
        int* x;
        int startSize, startX, size2, x2;
    } cases[] = {
        {zax::enlargePaddle1, &game.paddle1Size, &game.paddle1X, 0, 275, 10, 268},
        {zax::enlargePaddle1, &game.paddle1Size, &game.paddle1X, 0, 265, 10, 265},
        {zax::enlargePaddle1, &game.paddle1Size, &game.paddle1X, 10, 270, 20, 258},
        {zax::enlargePaddle1, &game.paddle1Size, &game.paddle1X, 20, 270, 20, 270},
        {zax::enlargePaddle2, &game.paddle2Size, &game.paddle2X, 0, 275, 10, 268},
        {zax::enlargePaddle2, &game.paddle2Size, &game.paddle2X, 10, 270, 20, 248},
        {zax::enlargePaddle2, &game.paddle2Size, &game.paddle2X, 10, 258, 20, 258},
    };
    for (const auto& c : cases) {
        *c.size = c.startSize;
        *c.x = c.startX;
        c.effect();
        EXPECT_EQ(*c.size, c.size2);
        EXPECT_EQ(*c.x, c.x2);
    }
}

TEST_F(EngineTest, ShrinkingClearsThePaddleRowEvenAtSizeZero) {
    struct Case {
        void (*effect)();
        int* size;
        int y;
    } cases[] = {{zax::shrinkPaddle1, &game.paddle1Size, 190},
                 {zax::shrinkPaddle2, &game.paddle2Size, 20}};
    for (const auto& c : cases) {
        std::vector<int> sizes;
        *c.size = 20;
        for (int i = 0; i < 3; ++i) {
            // The whole row, walls included, is filled again before each hit, so a cleared pixel
            // can only come from that hit. The clearing covers x 20 to 299 and ten pixel rows.
            zax::fillRect(0, c.y, 319, c.y + 9, 5);
            c.effect();
            sizes.push_back(*c.size);
            EXPECT_EQ(zax::getPixel(20, c.y), 0);
            EXPECT_EQ(zax::getPixel(299, c.y + 9), 0);
            EXPECT_EQ(zax::getPixel(19, c.y), 5); // the walls stay
            EXPECT_EQ(zax::getPixel(300, c.y), 5);
        }
        EXPECT_EQ(sizes, (std::vector<int>{10, 0, 0}));
    }
}

// The limit is tested before the step, and the step is then taken in full, so a paddle can end up
// to speed - 1 pixels past it. At speed 4, 23 is still above the left limit of 22 and goes to 19,
// while 22 stays. To the right, 277 goes to 281 and 278 stays; size 20 moves that limit to 258.
TEST_F(EngineTest, HumanPaddlesStopAtTheirLimits) {
    struct Case {
        const char* cmd;
        int speed, size, x, expected;
    } cases[] = {
        {"l", 4, 0, 23, 19},    {"l", 4, 0, 22, 22},   {"l", 4, 0, 19, 19},
        {"r", 4, 0, 277, 281},  {"r", 4, 0, 278, 278}, {"r", 4, 20, 257, 261},
        {"r", 4, 20, 258, 258}, {"s", 4, 0, 100, 100}, {"", 4, 0, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + " from " + std::to_string(c.x));
        game.paddle1Cmd = fixture::cmdNamed(c.cmd);
        game.paddle1Speed = c.speed;
        game.paddle1Size = c.size;
        game.paddle1X = c.x;
        zax::movePaddle1();
        EXPECT_EQ(game.paddle1X, c.expected);
        EXPECT_EQ(zax::getPixel(c.expected, 190), 9); // drawn every frame
        game.paddle2Cmd = fixture::cmdNamed(c.cmd);
        // Under a human the second paddle moves by its speed level itself, not by the lower
        // paddle2Speed that the computer uses.
        game.paddle2SpeedLevel = c.speed;
        game.paddle2Size = c.size;
        game.paddle2X = c.x;
        zax::movePaddle2Human();
        EXPECT_EQ(game.paddle2X, c.expected);
    }
}

// Two moves at the starting speed of 2 take the paddle from 100 to 104. At size 0 it is 20 pixels
// wide, so it covers 104 to 123, and the pixel on either side has to be blank.
TEST_F(EngineTest, MovingPaddleLeavesNothingBehind) {
    game.paddle1X = 100;
    game.paddle1Cmd = zax::PaddleCmd::right;
    zax::movePaddle1();
    zax::movePaddle1();
    EXPECT_EQ(zax::getPixel(103, 190), 0);
    EXPECT_EQ(zax::getPixel(104, 190), 9);
    EXPECT_EQ(zax::getPixel(123, 199), 9);
    EXPECT_EQ(zax::getPixel(124, 190), 0);
}

TEST_F(EngineTest, ComputerFollowsTheApproachingBallWithoutDeadZone) {
    game.ballDir = zax::BallDir::northWest;
    game.ballX = 140;
    game.paddle2X = 135; // points 144 and 144: equal steps left
    zax::movePaddle2Computer();
    EXPECT_EQ(game.paddle2X, 134);
    EXPECT_EQ(game.paddle2Cmd, zax::PaddleCmd::left);
    // The ball's point is now 141 + 4 = 145 and the paddle's 134 + 9 = 143, so it turns right at
    // once. Equal points, as in the step before, count as left.
    game.ballX = 141;
    zax::movePaddle2Computer();
    EXPECT_EQ(game.paddle2X, 135);
    EXPECT_EQ(game.paddle2Cmd, zax::PaddleCmd::right);
    // At its limit it stays, and keeps its command.
    game.paddle2X = 278;
    game.ballX = 300;
    zax::movePaddle2Computer();
    EXPECT_EQ(game.paddle2X, 278);
    EXPECT_EQ(game.paddle2Cmd, zax::PaddleCmd::right);
}

// Finds a seed whose first random roll is `roll` (1..15).
std::uint64_t seedRolling(int roll) {
    // Tries seeds from 0 upwards. The roll is a fraction times 15, rounded down, plus 1, so a 3
    // needs a fraction from 2/15 up to 3/15. The test uses up the first number, so the caller has
    // to seed again with the result.
    for (std::uint64_t s = 0;; ++s) {
        zax::seedRandom(s);
        if (zax::floorValue(zax::randomFraction() * 15) + 1 == roll) return s;
    }
}

// With the ball moving away, a roll of 1 turns the paddle right, 7 turns it left, and 3 lets it
// carry on with the command it has, which may be to stand still. At the right limit of 278 a roll
// of 1 changes neither place nor command, so even a left command is kept without a step, while 7
// still moves it off to 277.
TEST_F(EngineTest, ComputerWandersOnlyOnItsRolls) {
    struct Case {
        int roll;
        const char* cmd;
        int x;
        int expectedX;
        const char* expectedCmd;
    } cases[] = {
        {3, "", 100, 100, ""},   {3, "s", 100, 100, "s"}, {3, "l", 100, 99, "l"},
        {3, "r", 100, 101, "r"}, {1, "", 100, 101, "r"},  {1, "r", 100, 101, "r"},
        {7, "", 100, 99, "l"},   {7, "r", 100, 99, "l"},  {7, "l", 100, 99, "l"},
        {3, "r", 278, 278, "r"}, {1, "l", 278, 278, "l"}, {7, "r", 278, 277, "l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.roll) + " '" + c.cmd + "' at " + std::to_string(c.x));
        // Seeded right before the move, so that the chosen roll is the first number the computer
        // draws.
        zax::seedRandom(seedRolling(c.roll));
        game.ballDir = zax::BallDir::southEast;
        game.paddle2Cmd = fixture::cmdNamed(c.cmd);
        game.paddle2X = c.x;
        zax::movePaddle2Computer();
        EXPECT_EQ(game.paddle2X, c.expectedX);
        EXPECT_EQ(fixture::cmdLetter(game.paddle2Cmd), c.expectedCmd);
    }
}

// The paddles here have sizes 0, 10 and 20. With 5 nothing is drawn, and the pixel at the paddle's
// corner keeps the background's 0.
TEST_F(EngineTest, PaddleOfUnknownSizeIsNotDrawn) {
    game.paddle1Size = 5;
    game.paddle1X = 100;
    zax::drawPaddle1();
    EXPECT_EQ(zax::getPixel(100, 190), 0);
}

} // namespace effects_paddles_test
