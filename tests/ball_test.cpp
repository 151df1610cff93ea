// The ball step: direction table, probes, corners and the colour dispatch.
#include <gtest/gtest.h>

#include "core/ball.h"
#include "engine_fixture.h"
#include "sound/sound.h"

namespace ball_test {

using fixture::EngineTest;
using zax::game;

// Paints pixels on the shared screen, puts the ball in the global game state, runs one step and
// compares the place, direction, flags, colours or port writes that come out. Since the step finds
// obstacles by reading the screen, walls have to be painted before it runs. The bounce table
// drives one parameterised test; the colour tests skip the ball's motion and hand colours straight
// to the dispatch; the sound tests record port traffic around a step. Screen, game, settings and
// sound bank are globals, so a test that loops over cases puts the match values back before each
// one.
struct Pixel {
    int x, y, colour;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters and digits. Directions are two-letter names that the fixture turns into the enum.
struct BounceCase {
    const char* name;
    const char* dir;
    std::vector<Pixel> pixels; // drawn before the step; the ball starts at (100, 100)
    int x, y;                  // after the step
    const char* newDir;
};

// Found by argument-dependent lookup, so it has to stay in the namespace of BounceCase; without it
// a failure would show the parameter as raw bytes.
void PrintTo(const BounceCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds only the parameter interface, because EngineTest already brings the gtest base class;
// TestWithParam would bring in a second one.
class BallBounce : public EngineTest, public ::testing::WithParamInterface<BounceCase> {};

// Both ends are included, and y1 > y2 gives no pixels. column(110, 80, 120) is 41 pixels, more
// than enough to cover rows 99 to 108, where the ball's square lies after a step north-east from
// (100, 100).
std::vector<Pixel> column(int x, int y1, int y2, int colour = 7) {
    std::vector<Pixel> p;
    for (int y = y1; y <= y2; ++y)
        p.push_back({x, y, colour});
    return p;
}

// The horizontal twin of column(). row(99, 80, 140) runs along the top line of the square (101,
// 99)-(110, 108) that a north-east step reaches.
std::vector<Pixel> row(int y, int x1, int x2, int colour = 7) {
    std::vector<Pixel> p;
    for (int x = x1; x <= x2; ++x)
        p.push_back({x, y, colour});
    return p;
}

TEST_P(BallBounce, MovesAndTurnsAsTheTableSays) {
    const auto& c = GetParam();
    for (const auto& p : c.pixels)
        zax::setPixel(p.x, p.y, p.colour);
    game.ballX = 100;
    game.ballY = 100;
    game.ballDir = fixture::dirNamed(c.dir);
    zax::stepBall();
    EXPECT_EQ(game.ballX, c.x);
    EXPECT_EQ(game.ballY, c.y);
    // ballDirName gives a C string, so the text has to be compared; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(zax::ballDirName(game.ballDir), c.newDir);
    // Both flags must be down once the step has returned, after a bounce as well as after free
    // flight.
    EXPECT_FALSE(game.ballBounced);
    EXPECT_FALSE(game.effectBlockHit);
}

// After the move the ball's square is (x, y)-(x+9, y+9) with x, y = 100 +- 1.
INSTANTIATE_TEST_SUITE_P(
    Table, BallBounce,
    ::testing::Values(BounceCase{"FreeNE", "NE", {}, 101, 99, "NE"},
                      BounceCase{"FreeSW", "SW", {}, 99, 101, "SW"},
                      // A wall filling the leading column: back by 2 in x, y keeps its step.
                      BounceCase{"WallEastNE", "NE", column(110, 80, 120), 99, 99, "NW"},
                      BounceCase{"WallEastSE", "SE", column(110, 80, 120), 99, 101, "SW"},
                      BounceCase{"WallWestSW", "SW", column(99, 80, 120), 101, 101, "SE"},
                      BounceCase{"WallWestNW", "NW", column(99, 80, 120), 101, 99, "NE"},
                      BounceCase{"CeilingNE", "NE", row(99, 80, 140), 101, 101, "SE"},
                      BounceCase{"CeilingNW", "NW", row(99, 60, 140), 99, 101, "SW"},
                      BounceCase{"FloorSE", "SE", row(110, 80, 140), 101, 99, "NE"},
                      BounceCase{"FloorSW", "SW", row(110, 60, 140), 99, 99, "NW"},
                      // Both probes at the same i: a corner hit reverses both axes.
                      BounceCase{"CornerPixelSE", "SE", {{110, 110, 7}}, 99, 99, "NW"},
                      BounceCase{"CornerNE", "NE", {{104, 99, 7}, {110, 102, 7}}, 99, 101, "SW"},
                      BounceCase{"CornerSW", "SW", {{102, 110, 7}, {99, 104, 7}}, 101, 99, "NE"},
                      BounceCase{"CornerNW", "NW", {{101, 99, 7}, {99, 101, 7}}, 101, 101, "SE"},
                      // The smallest i decides and only that probe's axis turns.
                      BounceCase{
                          "ColumnFirstNE", "NE", {{106, 99, 7}, {110, 101, 7}}, 99, 99, "NW"},
                      BounceCase{"RowFirstNE", "NE", {{102, 99, 7}, {110, 107, 7}}, 101, 101, "SE"},
                      // The pixel (x, y) itself is never probed.
                      BounceCase{"TopLeftUnprobedNW", "NW", {{99, 99, 7}}, 99, 99, "NW"},
                      BounceCase{"TopLeftUnprobedNE", "NE", {{101, 99, 7}}, 101, 99, "NE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the dispatch without moving the ball. Going NW with 49 on the row and 14 on the column, 49
// is passed over and 14 acts: size 10, speed level 2. The same pair going NE lets 49 act instead:
// size 0, level 1.
TEST_F(EngineTest, CornerColoursFollowTheNorthWestRule) {
    struct Case {
        const char* dir;
        int rowColour, columnColour;
        int paddle1Size, paddle2SpeedLevel;
    } cases[] = {
        // NW: colours 49, 32, 2, 1 act only when both probes show them.
        {"NW", 49, 14, 10, 2},
        {"NW", 49, 49, 0, 1},
        {"NE", 49, 14, 0, 1},
        {"SE", 14, 49, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + std::to_string(c.rowColour) + "/" +
                     std::to_string(c.columnColour));
        // The first case leaves paddle 1 at size 10, which would spoil the 0 expected by the next
        // one.
        zax::setMatchStartValues();
        zax::fillRect(0, 0, 319, 199, 0);
        game.ballDir = fixture::dirNamed(c.dir);
        zax::applyBlockColour(c.rowColour, c.columnColour);
        EXPECT_EQ(game.paddle1Size, c.paddle1Size);
        EXPECT_EQ(game.paddle2SpeedLevel, c.paddle2SpeedLevel);
        EXPECT_TRUE(game.effectBlockHit);
        // Lowered by hand, so that the next case's check shows that its own call raised the flag.
        game.effectBlockHit = false;
    }
}

TEST_F(EngineTest, ColourPriorityTakesTheFirstEntryOnly) {
    game.ballDir = zax::BallDir::northEast;
    zax::applyBlockColour(14, 1); // colour 1 comes before 14
    // Colour 14 would have made the size 10, as in the corner test; a size still at 0 shows that
    // the second match was not applied as well.
    EXPECT_EQ(game.paddle1Speed, 3);
    EXPECT_EQ(game.paddle1Size, 0);
    // No reset here on purpose: the speed of 3 set above must survive colours that have no effect,
    // given singly or as a pair.
    zax::applyBlockColour(7);
    zax::applyBlockColour(7, 8);
    EXPECT_EQ(game.paddle1Speed, 3);
}

class BallSound : public EngineTest {
  protected:
    std::vector<zax::PortAccess> stepWithSound(int colour, int soundOn) {
        zax::settings.soundOn = soundOn;
        zax::soundBank.assign(6, {});
        // Marks each record by its first byte, 0xA0 for record 1 up to 0xA5 for record 6, so that
        // the trace tells which one was played.
        for (int k = 0; k < 6; ++k)
            zax::soundBank[k].bytes[0] = static_cast<std::uint8_t>(0xA0 + k);
        // The step north-east brings the ball's right column to x = 110, so this wall is hit at
        // once. A later call paints over the same pixels in its own colour.
        for (int y = 80; y <= 120; ++y)
            zax::setPixel(110, y, colour);
        game.ballX = 100;
        game.ballY = 100;
        game.ballDir = zax::BallDir::northEast;
        // Started last, so that port traffic from the setup stays out of the trace.
        zax::startPortTrace();
        zax::stepBall();
        return zax::stopPortTrace();
    }
    // The record played: the register byte of its first pair.
    static int recordPlayed(const std::vector<zax::PortAccess>& trace) {
        // Port 0x388 takes the register number, so its first write carries the mark: 0xA3 - 0xA0 +
        // 1 = 4. Reads of the same port are passed over.
        for (const auto& a : trace)
            if (a.write && a.port == 0x388) return a.value - 0xA0 + 1;
        // Zero is no record's number, so silence cannot pass for a sound.
        return 0;
    }
};

TEST_F(BallSound, EachKindOfBounceHasItsSound) {
    struct Case {
        int colour, sound;
    } cases[] = {{7, 1}, {1, 2}, {113, 2}, {64, 4}, {201, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        zax::setMatchStartValues();
        auto trace = stepWithSound(c.colour, 1);
        // Has to stop the test here, since the next lines index the first two entries.
        ASSERT_GE(trace.size(), 2u);
        // The mixer is placed first (ball x 99: louder on the left).
        EXPECT_EQ(trace[0], (zax::PortAccess{true, 0x224, 0x22}));
        // The high half is the left volume and the low half the right: 15 against 13.
        EXPECT_EQ(trace[1], (zax::PortAccess{true, 0x225, 0xFD}));
        EXPECT_EQ(recordPlayed(trace), c.sound);
        // Two mixer accesses, then 645 for the record, the same total whichever record is played.
        EXPECT_EQ(trace.size(), 2u + 645u);
    }
}

TEST_F(BallSound, SoundOffBouncesTheSameInSilence) {
    auto trace = stepWithSound(64, 0);
    EXPECT_TRUE(trace.empty());
    // Colour 64 plays sound 4 when sound is on, so the empty trace comes from the setting, while
    // the turn and x = 100 + 1 - 2 = 99 stay as they were.
    EXPECT_EQ(game.ballDir, zax::BallDir::northWest);
    EXPECT_EQ(game.ballX, 99);
}

TEST_F(EngineTest, BallIsDrawnAtTheTopLineButNotAtTheBottom) {
    game.ballDir = zax::BallDir::northEast;
    game.ballX = 100;
    game.ballY = 21;
    zax::stepBall();
    EXPECT_EQ(game.ballY, 20);
    EXPECT_EQ(zax::getPixel(101, 21), 15);
    game.ballDir = zax::BallDir::southEast;
    game.ballX = 100;
    game.ballY = 189;
    zax::stepBall();
    EXPECT_EQ(game.ballY, 190);
    // The ball has moved to (101, 190), yet its square there stays blank. The ball drawn near the
    // top is far from these pixels and cannot affect them.
    EXPECT_EQ(zax::getPixel(101, 191), 0);
    EXPECT_EQ(zax::getPixel(101, 190), 0);
}

TEST_F(EngineTest, ScreenEdgesHoldTheBallWhenThereAreNoWalls) {
    game.ballDir = zax::BallDir::northWest;
    game.ballX = 0;
    game.ballY = 100;
    zax::stepBall();
    // One step left would give -1; going back by 2 gives 1. On the right, 310 + 1 puts the
    // square's last column at 320, one past the edge, and going back gives 309.
    EXPECT_EQ(game.ballX, 1);
    EXPECT_EQ(game.ballDir, zax::BallDir::northEast);
    game.ballDir = zax::BallDir::southEast;
    game.ballX = 310;
    zax::stepBall();
    EXPECT_EQ(game.ballX, 309);
    EXPECT_EQ(game.ballDir, zax::BallDir::southWest);
    // A long flight between two floors never leaves the screen.
    zax::fillRect(0, 30, 319, 30, 7);
    // The two floors keep the ball away from the top and bottom, so the flight tests the sides.
    zax::fillRect(0, 170, 319, 170, 7);
    game.ballX = 150;
    game.ballY = 100;
    game.ballDir = zax::BallDir::northEast;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_NO_THROW(zax::stepBall());
        ASSERT_GE(game.ballX, 0);
        ASSERT_LE(game.ballX + 9, 319);
    }
}

TEST_F(EngineTest, ErasesTheOldSquareAndDrawsTheSprite) {
    // Stands in for a ball already drawn. It ends at 59 while the leading edges after the step lie
    // at 60, so it is not met as a wall.
    zax::fillRect(50, 50, 59, 59, 15);
    game.ballX = 50;
    game.ballY = 50;
    game.ballDir = zax::BallDir::southEast;
    zax::stepBall();
    EXPECT_EQ(zax::getPixel(50, 50), 0);
    EXPECT_EQ(zax::getPixel(51, 51), 15);
    EXPECT_EQ(zax::getPixel(60, 60), 0); // a 9 x 9 ball
}

} // namespace ball_test
