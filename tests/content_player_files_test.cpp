// The asset tool: the player's files only where missing, and the same bytes
// on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "content_tools.h"
#include "fixture.h"

namespace content_player_files_test {

namespace fs = std::filesystem;
using content::quoted;
using content::runTool;

// Binary mode keeps each CR LF pair as it is on disk. A file that cannot be opened reads as an
// empty string, so it differs from one with content.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Arguments for a complete build into dir from the source tree's levels. Both paths are quoted
// because runTool hands the command line to a shell.
std::string fullRun(const fixture::TempDir& dir) {
    return "--out " + quoted(dir.path.string()) + " --levels " +
           quoted(std::string(ZAX_SOURCE_DIR) + "/data/levels");
}

TEST(ContentPlayerFiles, TheFirstHighScoresAreTenRecordsBestFirst) {
    fixture::TempDir dir;
    ASSERT_EQ(runTool("zaxball-assets", "--player-files " + quoted(dir.path.string())).status, 0);
    std::string text = dir.read("HIGHS.DAT");
    std::regex record("(\\d+),\"([^\"\\r\\n]{1,12})\"\\r\\n");
    // regex_match must cover the whole text, so an eleventh record, a bare line feed or a stray
    // byte at the end fails here.
    EXPECT_TRUE(std::regex_match(text, std::regex("((\\d+),\"[^\"\\r\\n]{1,12}\"\\r\\n){10}")))
        << text;
    // Higher than the first score is expected to be, so the first comparison passes. Equal scores
    // in a row are allowed.
    int last = 1 << 30;
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record);
         it != std::sregex_iterator(); ++it) {
        int wins = std::stoi((*it)[1]);
        EXPECT_LE(wins, last);
        last = wins;
        names.insert((*it)[2]);
    }
    // The set drops duplicates, so ten entries mean ten different names.
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(dir.read("SETTINGS.CFG"), "0.001\r\n1\r\n");
}

TEST(ContentPlayerFiles, ARebuildKeepsThePlayersScoresAndSettings) {
    fixture::TempDir dir;
    // The 63 filler bytes form no valid records, so a tool that parsed the table and wrote it
    // again would change the bytes and be caught.
    dir.write("HIGHS.DAT", std::string("99,\"ME\"\r\n") + std::string(9 * 7, 'x'));
    dir.write("SETTINGS.CFG", "0.5\r\n0\r\n");
    EXPECT_EQ(runTool("zaxball-assets", fullRun(dir)).status, 0);
    EXPECT_EQ(runTool("zaxball-assets", "--player-files " + quoted(dir.path.string())).status, 0);
    EXPECT_EQ(runTool("zaxball-assets", fullRun(dir)).status, 0);
    EXPECT_EQ(dir.read("HIGHS.DAT"), std::string("99,\"ME\"\r\n") + std::string(9 * 7, 'x'));
    EXPECT_EQ(dir.read("SETTINGS.CFG"), "0.5\r\n0\r\n");
    // Shows that the full runs did write their art, so the player's files were not kept merely
    // because nothing was written.
    EXPECT_TRUE(dir.exists("BLOCK1.BSG"));
}

TEST(ContentPlayerFiles, ATableInLowerCaseIsThePlayersToo) {
    // The game finds "highs.dat" as HIGHS.DAT; a second file would hide it.
    fixture::TempDir dir;
    dir.write("highs.dat", "1,\"A\"\r\n");
    EXPECT_EQ(runTool("zaxball-assets", "--player-files " + quoted(dir.path.string())).status, 0);
    EXPECT_FALSE(dir.exists("HIGHS.DAT"));
    // Each player file is judged by itself: a table that is already there does not stop the
    // missing settings from being written.
    EXPECT_TRUE(dir.exists("SETTINGS.CFG"));
}

TEST(ContentPlayerFiles, TheArtIsTheSameOnEveryRun) {
    fixture::TempDir dir;
    ASSERT_EQ(runTool("zaxball-assets", fullRun(dir)).status, 0);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".BSG" && ext != ".FSI") continue;
        fs::path built = fs::path(ZAX_GAME_DIR) / entry.path().filename();
        EXPECT_EQ(fileText(entry.path()), fileText(built)) << entry.path().filename();
        ++compared;
    }
    // Guards against a loop that passes because it compared too few files, or none.
    EXPECT_EQ(compared, 21 + 9);
}

TEST(ContentPlayerFiles, WrongUseAndMissingLevelsAreReported) {
    EXPECT_EQ(runTool("zaxball-assets", "").status, 2);
    EXPECT_EQ(runTool("zaxball-assets", "--out").status, 2);
    // The levels folder exists but is empty. That is a failed run with status 1, unlike the wrong
    // arguments above, which give 2.
    fixture::TempDir dir, empty;
    auto run = runTool("zaxball-assets", "--out " + quoted(dir.path.string()) + " --levels " +
                                             quoted(empty.path.string()));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("level1.zxb"), std::string::npos) << run.output;
}

} // namespace content_player_files_test
