// Level files in their layouts, the value rules, and the arena drawing.
#include <gtest/gtest.h>

#include "base/files.h"
#include "engine_fixture.h"
#include "fixture.h"

namespace level_test {

using zax::game;
using zax::levelGrid;
using zax::sprites;

// Loads level files from disk and checks what lands in the shared game state. Each test writes a
// file into its own temporary directory, makes that the game directory, and has the loader fill
// the global level grid and wall style, which the assertions read back. The arena tests skip the
// files: they set the grid and style directly, draw, and read pixels or text rows from the screen.
class LevelTest : public fixture::EngineTest {
  protected:
    fixture::TempDir dir;
    void SetUp() override {
        EngineTest::SetUp();
        zax::setGameDirectory(dir.path);
        host.keyWhenIdle = true;
    }
    void TearDown() override {
        // The game directory is global, so without this a later test would still look in this
        // test's directory.
        zax::setGameDirectory(".");
        EngineTest::TearDown();
    }
    void load(const std::string& text) {
        dir.write("test.zxb", text);
        game.levelName = "test";
        zax::loadLevel();
    }
};

// Item i has the value i % 14, and no separator follows the last one. Item 0 is read as the wall
// style, the other 98 as cells: item 15 has the value 1 and belongs in column 2, row 3.
std::string items(const std::string& separator, int count = 99) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i % 14) + (i + 1 < count ? separator : "");
    return text;
}

using ArenaTest = fixture::EngineTest;

TEST_F(LevelTest, ThreeLayoutsLoadTheSameGrid) {
    for (const char* sep : {",", "\r\n", " ", " , ", "\n"}) {
        SCOPED_TRACE(std::string("separator '") + sep + "'");
        // Every layout gives the same grid, so values left by the previous separator would hide a
        // failed load.
        zax::clearLevelGrid();
        load(items(sep) + "\r\n");
        EXPECT_EQ(game.wallStyle, 0);
        for (int i = 1; i < 99; ++i) {
            int cell = i - 1;
            EXPECT_EQ(levelGrid.at(2 + cell % 14, 2 + cell / 14), i % 14);
        }
    }
}

TEST_F(LevelTest, ItemsAfterTheNinetyNinthAreIgnoredAndOtherCellsStayZero) {
    load(items(",", 120));
    // Item 98 is the last one used. A loader that read on would put item 99, value 1, at column 2,
    // row 9, which the loop below would catch.
    EXPECT_EQ(levelGrid.at(15, 8), 98 % 14);
    for (int c = 0; c < zax::gridColumns; ++c) {
        EXPECT_EQ(levelGrid.at(c, 9), 0);
        EXPECT_EQ(levelGrid.at(c, 1), 0);
    }
    EXPECT_EQ(levelGrid.at(1, 2), 0);
    EXPECT_EQ(levelGrid.at(16, 2), 0);
}

TEST(LevelValues, NumbersThatAreNotDecimalIntegers) {
    // Reading stops at the first character that does not fit, no digits give 0, and values outside
    // -32768 to 32767 are clamped to the nearer end.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12", 12},       {"-3", -3},       {"+7", 7},          {"007", 7},
                 {"32767", 32767}, {"32768", 32767}, {"-40000", -32768}, {"99999999999", 32767},
                 {"abc", 0},       {"12abc", 12},    {"1.9", 1},         {"", 0},
                 {"-", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(zax::parseInteger(c.text), c.value) << c.text;
}

TEST_F(LevelTest, ShortFileEndsOnTheFatalScreen) {
    // Fifty items are the wall style and 49 cells, so the data ends halfway through the fourth
    // row.
    int status = exitStatusOf([&] { load(items(",", 50)); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(zax::screen.mode, zax::ScreenMode::text);
    EXPECT_EQ(zax::screenTextRows()[0].substr(0, 65),
              "An unexpected program error has occured.  The error code was: 62 ");
}

TEST_F(LevelTest, MissingFileShowsTheBoxThenFailsReadingWith52) {
    game.levelName = "nothere";
    int status = exitStatusOf([] { zax::loadLevel(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(zax::screenTextRows()[0].substr(0, 65),
              "An unexpected program error has occured.  The error code was: 52 ");
}

TEST_F(LevelTest, NamesMatchRegardlessOfCase) {
    dir.write("Level7.ZXB", fixture::levelText(2, std::vector<int>(98, 5)));
    game.levelName = "LEVEL7";
    zax::loadLevel();
    EXPECT_EQ(game.wallStyle, 2);
    EXPECT_EQ(levelGrid.at(9, 5), 5);
}

TEST_F(LevelTest, NewLevelReplacesEveryCell) {
    std::vector<int> full(98, 13);
    // Every cell is nonzero first, so a loader that skipped zeros would leave 13s behind.
    load(fixture::levelText(2, full));
    load(fixture::levelText(3, std::vector<int>(98, 0)));
    EXPECT_EQ(game.wallStyle, 3);
    for (int r = 2; r <= 8; ++r)
        for (int c = 2; c <= 15; ++c)
            EXPECT_EQ(levelGrid.at(c, r), 0);
}

TEST_F(ArenaTest, ArenaDrawsFrameWallsAndBlocks) {
    // Block n is filled with colour 100 + n, so a single pixel tells which block was drawn.
    for (int n = 1; n <= 13; ++n)
        sprites.blockSprites[n] = solid(20, 20, 100 + n);
    levelGrid.at(2, 2) = 13;
    levelGrid.at(15, 8) = 1;
    levelGrid.at(3, 2) = 14;
    levelGrid.at(4, 2) = -1;
    levelGrid.at(5, 2) = 0;
    struct Wall {
        int style, colour;
    } walls[] = {{0, 0}, {1, 102}, {2, 111}, {3, 113}, {4, 0}};
    // All styles draw on the same screen. Style 4 comes after 3, so its expected 0 also shows that
    // the earlier walls were erased.
    for (const auto& w : walls) {
        SCOPED_TRACE(w.style);
        game.wallStyle = w.style;
        zax::drawArena();
        EXPECT_EQ(zax::getPixel(0, 20), w.colour);
        EXPECT_EQ(zax::getPixel(19, 199), w.colour);
        EXPECT_EQ(zax::getPixel(300, 20), w.colour);
        EXPECT_EQ(zax::getPixel(319, 199), w.colour);
        // Cell (c, r) starts at pixel ((c - 1) * 20, r * 20), so (15, 8) covers 280 to 299 across
        // and 160 to 179 down.
        EXPECT_EQ(zax::getPixel(20, 40), 113); // cell (2, 2)
        EXPECT_EQ(zax::getPixel(39, 59), 113);
        EXPECT_EQ(zax::getPixel(280, 160), 101); // cell (15, 8)
        EXPECT_EQ(zax::getPixel(299, 179), 101);
        EXPECT_EQ(zax::getPixel(40, 40), 0); // types 14, -1 and 0 are empty
        EXPECT_EQ(zax::getPixel(60, 40), 0);
        EXPECT_EQ(zax::getPixel(80, 40), 0);
        EXPECT_EQ(zax::getPixel(0, 0), 195); // the top frame
        EXPECT_EQ(zax::getPixel(1, 1), 120);
        EXPECT_EQ(zax::getPixel(2, 2), 10);
        EXPECT_EQ(zax::getPixel(3, 3), 120);
        EXPECT_EQ(zax::screen.textColour, 15);
    }
}

TEST_F(ArenaTest, EmptyArenaIsFrameAndStatusLineOnly) {
    zax::program.gameMode = zax::GameMode::twoPlayers;
    zax::drawArena();
    auto rows = zax::screenTextRows();
    EXPECT_EQ(rows[1],
              "?P1:  0 WINS:  0   1   P2:  0 WINS:   0?"); // the frame shares the end cells
    int lit = 0;
    for (int y = 20; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            lit += zax::getPixel(x, y) != 0;
    EXPECT_EQ(lit, 0);
}

} // namespace level_test
