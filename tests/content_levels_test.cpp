// The campaign's level files and the level tool: every level's rallies
// alternating between the paddles, the tool catching traps and a blocked
// serve, its rating, and the pictures it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "content_tools.h"
#include "fixture.h"

namespace content_levels_test {

namespace fs = std::filesystem;
using content::quoted;
using content::runTool;

const fs::path sourceLevels = fs::path(ZAX_SOURCE_DIR) / "data/levels";
const fs::path gameDir = ZAX_GAME_DIR;

struct Level {
    int wallStyle = -1;
    std::vector<int> cells; // 98, row by row
    int at(int column, int row) const { return cells[(row - 2) * 14 + column - 2]; }
};

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Level readLevel(int n) {
    std::istringstream in(fileText(sourceLevels / ("level" + std::to_string(n) + ".zxb")));
    Level level;
    in >> level.wallStyle;
    int v;
    while (in >> v)
        level.cells.push_back(v);
    return level;
}

std::vector<Level> campaign() {
    std::vector<Level> levels;
    for (int n = 1; n <= 45; ++n)
        levels.push_back(readLevel(n));
    return levels;
}

std::string allLevelArgs() {
    std::string args;
    for (int n = 1; n <= 45; ++n)
        args += " " + quoted((gameDir / ("level" + std::to_string(n) + ".zxb")).string());
    return args;
}

TEST(ContentLevels, TheCampaignHas45WellFormedLevelsCopiedToTheGame) {
    auto levels = campaign();
    for (int n = 1; n <= 45; ++n) {
        const Level& l = levels[n - 1];
        SCOPED_TRACE("level" + std::to_string(n));
        // Every campaign level has visible side walls.
        EXPECT_GE(l.wallStyle, 1);
        EXPECT_LE(l.wallStyle, 3);
        ASSERT_EQ(l.cells.size(), 98u);
        for (int c : l.cells)
            EXPECT_TRUE(c >= 0 && c <= 13) << c;
        // The serve square (154,94)-(163,103) lies in these four cells.
        for (auto [column, row] : {std::pair{8, 4}, {9, 4}, {8, 5}, {9, 5}})
            EXPECT_EQ(l.at(column, row), 0);
        std::string name = "level" + std::to_string(n) + ".zxb";
        EXPECT_EQ(fileText(gameDir / name), fileText(sourceLevels / name));
    }
}

TEST(ContentLevels, NoTwoLevelsAreAlikeAndEveryWallStyleIsUsed) {
    auto levels = campaign();
    std::set<std::vector<int>> layouts;
    std::set<int> styles;
    for (const Level& l : levels) {
        layouts.insert(l.cells);
        styles.insert(l.wallStyle);
    }
    EXPECT_EQ(layouts.size(), 45u);
    EXPECT_EQ(styles, (std::set<int>{1, 2, 3}));
    // Each area shows all three walls.
    for (int area = 0; area < 3; ++area) {
        std::set<int> inArea;
        for (int n = 1; n <= 15; ++n)
            inArea.insert(levels[area * 15 + n - 1].wallStyle);
        EXPECT_EQ(inArea.size(), 3u) << "area " << area + 1;
    }
}

TEST(ContentLevels, TheFirstAreaBringsInTheBlocksAFewAtATime) {
    // One or two kinds a level (a helping block beside the first plain ones),
    // every kind in play by level 13.
    auto levels = campaign();
    std::set<int> seen;
    for (int n = 1; n <= 13; ++n) {
        std::set<int> kinds(levels[n - 1].cells.begin(), levels[n - 1].cells.end());
        kinds.erase(0);
        int fresh = 0;
        for (int k : kinds)
            fresh += seen.insert(k).second;
        EXPECT_LE(fresh, 2) << "level" << n;
    }
    EXPECT_EQ(seen.size(), 13u);
}

TEST(ContentLevels, EverySpecialBlockIsInSeveralLevelsAndTheFieldsGrowDenser) {
    auto levels = campaign();
    std::map<int, int> levelsWith;
    int blocks[3] = {};
    for (int n = 1; n <= 45; ++n) {
        std::set<int> kinds(levels[n - 1].cells.begin(), levels[n - 1].cells.end());
        for (int k : kinds)
            ++levelsWith[k];
        blocks[(n - 1) / 15] += static_cast<int>(std::count_if(
            levels[n - 1].cells.begin(), levels[n - 1].cells.end(), [](int c) { return c; }));
    }
    for (int type : {1, 3, 4, 5, 6, 7, 8, 9, 10, 12})
        EXPECT_GE(levelsWith[type], 3) << "block " << type;
    EXPECT_LT(blocks[0], blocks[1]);
    EXPECT_LT(blocks[1], blocks[2]);
}

TEST(ContentLevels, EveryCampaignLevelPassesTheRallyCheck) {
    auto run = runTool("zaxball-level", "check --sides --limit 1000" + allLevelArgs());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("45 passed, 0 failed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
}

// The levels whose rallies both paddles may still keep up for ever (none
// now); every other level is free of them, and these fail by nothing else.
const std::set<int> endlessLevels = {};

class CampaignLoops : public ::testing::TestWithParam<int> {};

TEST_P(CampaignLoops, NoOtherCampaignLevelHasAnEndlessRally) {
    int n = GetParam();
    std::string name = "level" + std::to_string(n) + ".zxb";
    auto run = runTool("zaxball-level", "check --limit 1000 " + quoted((gameDir / name).string()));
    bool ok = run.output.find(name + ": ok") != std::string::npos;
    bool endless = run.output.find(name + ": FAIL: endless rally") != std::string::npos;
    bool otherwise = run.output.find(name + ": FAIL: trap") != std::string::npos;
    EXPECT_EQ(ok, !endlessLevels.count(n)) << run.output;
    EXPECT_EQ(endless, endlessLevels.count(n) != 0) << run.output;
    EXPECT_FALSE(otherwise) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Levels, CampaignLoops, ::testing::Range(1, 46),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

class LevelTool : public ::testing::Test {
  protected:
    fixture::TempDir dir;
    std::string level(const std::string& name, int wallStyle, const std::vector<int>& cells) {
        dir.write(name, fixture::levelText(wallStyle, cells));
        return quoted((dir.path / name).string());
    }
    static std::vector<int> empty() { return std::vector<int>(98, 0); }
    static void put(std::vector<int>& cells, int column, int row, int type) {
        cells[(row - 2) * 14 + column - 2] = type;
    }
    std::string check(const std::string& files) {
        return "check --dir " + quoted(gameDir.string()) + " " + files;
    }
};

TEST_F(LevelTool, AnOpenFieldPassesWithTheStraightWayAcross) {
    // From ballY 30 moving south to 181 is 151 steps; nothing is longer.
    auto run = runTool("zaxball-level", check(level("open.zxb", 1, empty())));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("open.zxb: ok: longest side to side 151 frames"), std::string::npos)
        << run.output;
}

TEST_F(LevelTool, AFieldWithoutSideWallsStillChecksAndPlays) {
    // The ball turns at the screen's edges; the way across is as long.
    std::string open = level("open.zxb", 0, empty());
    auto run = runTool("zaxball-level", check(open));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("open.zxb: ok: longest side to side 151 frames"), std::string::npos)
        << run.output;
    run = runTool("zaxball-level",
                  "rate --json --serves 20 --dir " + quoted(gameDir.string()) + " " + open);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"serves\": 20, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"longestSideToSideFrames\": 151}"), std::string::npos)
        << run.output;
}

TEST_F(LevelTool, ARowAcrossTheFieldSendsEveryBallBackToItsOwnPaddle) {
    // The ball reaches a paddle row from everywhere, but never the other one.
    auto cells = empty();
    for (int column = 2; column <= 15; ++column)
        put(cells, column, 3, 2);
    auto run = runTool("zaxball-level", check(level("row.zxb", 1, cells)));
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* expected :
         {"row.zxb: FAIL: trap: from (20,30) SE the ball never reaches the bottom row; it keeps "
          "returning to the top paddle, a cycle of ",
          "row.zxb: FAIL: trap: from (20,180) NE the ball never reaches the top row; it keeps "
          "returning to the bottom paddle, a cycle of ",
          "more traps"})
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

TEST_F(LevelTool, ALoopThroughTheComputersPaddleIsATrap) {
    // A field on which the computer's paddle and the blocks between them
    // keep the ball: from the top it always comes back to the top. The old
    // check, for which reaching any paddle row was a way out, passed it.
    const std::vector<int> cells = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2, 2, 0, 0, 2, 2, 0, 5,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0,
                                    2, 2, 0, 0, 2, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    auto run = runTool("zaxball-level", check(level("loop.zxb", 0, cells)));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the ball never reaches the bottom row; it keeps returning to the "
                              "top paddle, a cycle of "),
              std::string::npos)
        << run.output;
}

TEST_F(LevelTool, RalliesThatBothPaddlesKeepUpForEverAreTraps) {
    // Four old campaign levels on which a player that follows the ball, and
    // even one who leaves the paddle standing, played the computer for ever.
    const fs::path old = fs::path(ZAX_SOURCE_DIR) / "tests/levels";
    std::string files;
    for (int n : {3, 11, 14, 38})
        files += " " + quoted((old / ("endless" + std::to_string(n) + ".zxb")).string());
    auto run = runTool("zaxball-level", check(files));
    EXPECT_EQ(run.status, 1) << run.output;
    for (int n : {3, 11, 14, 38})
        EXPECT_NE(run.output.find("endless" + std::to_string(n) +
                                  ".zxb: FAIL: endless rally: both paddles keep it up, the worst "
                                  "kind: player 1 keeps it up standing still at x "),
                  std::string::npos)
            << run.output;
    EXPECT_NE(run.output.find("0 passed, 4 failed"), std::string::npos) << run.output;
    // The ways from side to side alone were fine, which is why they passed.
    run = runTool("zaxball-level", "check --sides --dir " + quoted(gameDir.string()) + files);
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(LevelTool, AnOpenFieldHasNoEndlessRally) {
    // Balls zigzag between the walls, and the computer, wandering while the
    // ball falls, is sometimes too far away to catch it.
    auto run = runTool("zaxball-level", check(level("open.zxb", 1, empty())));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("; 60 loops through both rows; "), std::string::npos) << run.output;
}

TEST_F(LevelTool, APaddleThatMovesLeavesNothingBehindInTheRating) {
    // On an open field the computer meets every ball, so a paddle parked
    // at either end wins nothing, as in the game. Had the rating's paddles
    // left their pixels where they had been, the ball would bounce off that
    // trail: the parked paddle's way there from the serve returned balls it
    // never met, and the computer's way caught balls it had missed.
    std::string open = level("open.zxb", 1, empty());
    for (const char* place : {"19", "281"}) {
        auto run =
            runTool("zaxball-level", "rate --json --serves 100 --parked " + std::string(place) +
                                         " --dir " + quoted(gameDir.string()) + " " + open);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("\"points1\": 0, "), std::string::npos) << place << run.output;
    }
}

TEST_F(LevelTool, TheWorstParkedPlaceIsFoundUpToTheRightWall) {
    // On this field only a paddle at x 271, 10 px short of its right limit,
    // wins games; the scan of places must reach that far.
    const fs::path field = fs::path(ZAX_SOURCE_DIR) / "tests/levels/rightend.zxb";
    auto run =
        runTool("zaxball-level", "rate --games 40 --parked all --dir " + quoted(gameDir.string()) +
                                     " " + quoted(field.string()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("rightend parked at x 271: 40 games, won 3,"), std::string::npos)
        << run.output;
}

TEST_F(LevelTool, AClosedBoxAroundTheServeIsATrap) {
    auto cells = empty();
    for (int column = 7; column <= 10; ++column)
        for (int row = 3; row <= 6; ++row)
            if (column == 7 || column == 10 || row == 3 || row == 6) put(cells, column, row, 2);
    auto run = runTool("zaxball-level", check(level("box.zxb", 1, cells)));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("box.zxb: FAIL: trap: from (154,94)"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("loops every"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0 passed, 1 failed"), std::string::npos) << run.output;
}

TEST_F(LevelTool, TwoCornersFacingAlongADiagonalTrapTheBall) {
    // A corner hit reverses both directions, so the ball runs back and forth
    // between the bottom-right corner of one block and the top-left of another.
    auto cells = empty();
    put(cells, 6, 2, 2);  // x 100..119, y 40..59
    put(cells, 11, 7, 2); // x 200..219, y 140..159
    auto run = runTool("zaxball-level", check(level("corners.zxb", 1, cells)));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("FAIL: trap"), std::string::npos) << run.output;
}

TEST_F(LevelTool, ABlockOnTheServeSquareFails) {
    auto cells = empty();
    put(cells, 9, 5, 4);
    auto run = runTool("zaxball-level", check(level("serve.zxb", 1, cells)));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(
        run.output.find("serve.zxb: FAIL: blocks overlap the serve square (154,94)-(163,103): "
                        "cell (9,5) type 4"),
        std::string::npos)
        << run.output;
}

TEST_F(LevelTool, ALongestPathOverTheLimitFails) {
    auto run = runTool("zaxball-level", "check --limit 150 --dir " + quoted(gameDir.string()) +
                                            " " + level("open.zxb", 1, empty()));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is over the limit of 150"), std::string::npos) << run.output;
}

TEST_F(LevelTool, BadFilesAreReportedAndTheOthersStillChecked) {
    dir.write("short.zxb", "1\r\n0,0,0\r\n");
    std::string files = quoted((dir.path / "missing.zxb").string()) + " " +
                        quoted((dir.path / "short.zxb").string()) + " " +
                        level("open.zxb", 0, empty());
    auto run = runTool("zaxball-level", check(files));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("missing.zxb: FAIL:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("short.zxb: FAIL:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("open.zxb: ok"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1 passed, 2 failed"), std::string::npos) << run.output;
}

// "name column row" lines of `ways`, as a set.
std::set<std::string> wayLines(const std::string& output) {
    std::set<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

TEST_F(LevelTool, AGraftServesAsItsDonorAndKeepsTheRestOfTheLevel) {
    // Two bands of blocks nearly across the field send every serve
    // elsewhere than the donor's field does; not symmetric, so nothing off
    // the ways is mirrored.
    std::vector<int> bands = empty();
    for (int column = 2; column <= 14; ++column) {
        put(bands, column, 4, 2);
        put(bands, column, 7, 2);
    }
    fs::create_directories(dir.path / "donor");
    Level donor = readLevel(21);
    std::string donorFile = level("donor/level20.zxb", donor.wallStyle, donor.cells);
    std::string target = level("level20.zxb", 3, bands);
    std::string game = " --dir " + quoted(gameDir.string()) + " ";

    // All four serves, one that rises to the computer, and a rising and a
    // falling one together.
    for (const std::string serves : {"", "--serve ne ", "--serve nw --serve sw "}) {
        SCOPED_TRACE(serves);
        fs::path out = dir.path / ("out" + std::to_string(serves.size()));
        fs::create_directories(out);
        auto run = runTool("zaxball-level", "graft" + game + "--from " + donorFile + " " + serves +
                                                target + " --out " + quoted(out.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("level20.zxb: "), std::string::npos) << run.output;

        auto donorWays = runTool("zaxball-level", "ways" + game + serves + donorFile);
        auto graftedWays = runTool("zaxball-level",
                                   "ways" + game + serves + quoted((out / "level20.zxb").string()));
        ASSERT_EQ(donorWays.status, 0) << donorWays.output;
        ASSERT_FALSE(donorWays.output.empty());
        EXPECT_EQ(wayLines(graftedWays.output), wayLines(donorWays.output));

        std::set<std::pair<int, int>> onWays;
        for (const std::string& line : wayLines(donorWays.output)) {
            std::istringstream in(line);
            std::string name;
            int column = 0, row = 0;
            in >> name >> column >> row;
            onWays.insert({column + 2, row + 2});
        }
        std::istringstream in(fileText(out / "level20.zxb"));
        Level grafted;
        in >> grafted.wallStyle;
        for (int v; in >> v;)
            grafted.cells.push_back(v);
        ASSERT_EQ(grafted.cells.size(), 98u);
        EXPECT_EQ(grafted.wallStyle, 3);
        int changed = 0;
        for (int row = 2; row <= 8; ++row)
            for (int column = 2; column <= 15; ++column) {
                bool way = onWays.count({column, row}) != 0;
                // Blocks where the donor has them, of the level's own kind.
                int want = !way                    ? bands[(row - 2) * 14 + column - 2]
                           : donor.at(column, row) ? 2
                                                   : 0;
                EXPECT_EQ(grafted.at(column, row), want) << column << "," << row;
                changed += grafted.at(column, row) != bands[(row - 2) * 14 + column - 2];
            }
        EXPECT_GT(changed, 0);
    }
}

TEST(LevelToolUse, WrongUseGivesStatusTwo) {
    for (const char* args :
         {"", "play level1.zxb", "check", "check --limit x a.zxb", "render a.zxb",
          "check --bogus a.zxb", "graft --from a.zxb --serve up a.zxb --out o"})
        EXPECT_EQ(runTool("zaxball-level", args).status, 2) << args;
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const fs::path& file) {
    std::string d = fileText(file);
    if (d.size() < 24 || d.substr(1, 3) != "PNG") return {0, 0};
    auto be = [&](int at) {
        return (static_cast<unsigned char>(d[at]) << 24) |
               (static_cast<unsigned char>(d[at + 1]) << 16) |
               (static_cast<unsigned char>(d[at + 2]) << 8) | static_cast<unsigned char>(d[at + 3]);
    };
    return {be(16), be(20)};
}

TEST_F(LevelTool, RenderDrawsOneLevelAsTheScreenAndManyAsASheet) {
    std::string one = level("one.zxb", 2, empty());
    auto run = runTool("zaxball-level", "render --dir " + quoted(gameDir.string()) + " " + one +
                                            " --out " + quoted((dir.path / "one.png").string()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(pngSize(dir.path / "one.png"), (std::pair{320, 200}));

    std::string files =
        one + " " + level("two.zxb", 0, empty()) + " " + level("three.zxb", 3, empty());
    run =
        runTool("zaxball-level", "render --columns 3 --dir " + quoted(gameDir.string()) + " " +
                                     files + " --out " + quoted((dir.path / "sheet.png").string()));
    EXPECT_EQ(run.status, 0) << run.output;
    // Three half-size pictures in a row, each with its name under it.
    EXPECT_EQ(pngSize(dir.path / "sheet.png"), (std::pair{8 + 3 * (160 + 8), 8 + 100 + 12 + 8}));
}

} // namespace content_levels_test
