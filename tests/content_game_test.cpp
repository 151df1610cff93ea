// The real program on the built game data: start-up through the title and the
// main screen, then the first campaign level.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"

namespace content_game_test {

namespace fs = std::filesystem;

TEST(ContentGame, TheBuiltDataStartsTheGameAndTheCampaign) {
    fixture::TempDir dir;
    for (const auto& entry : fs::directory_iterator(ZAX_GAME_DIR))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), dir.path / entry.path().filename());
    dir.write("SETTINGS.CFG", "0.001\r\n0\r\n"); // no sound: the bank is another part's
    std::string main = (dir.path / "main.txt").string(), play = (dir.path / "play.txt").string();
    int status = fixture::runScript(dir, "at 0 waitfor Press any key..\nafter 0 state " + main +
                                             "\n"
                                             "after 0.2 key space\n"
                                             "after 1 key 1\n"
                                             "after 1 state " +
                                             play + "\nafter 0 quit\n");
    EXPECT_EQ(status, 0);
    auto atMain = fixture::readState(main);
    EXPECT_EQ(atMain["row 14"].substr(12, 15), "Press any key..");
    auto inPlay = fixture::readState(play);
    EXPECT_EQ(inPlay["row 02"].substr(1, 38), "P1:  0 WINS:  0   1  CPU:  0 WINS:   0");
    EXPECT_EQ(inPlay["levelName"], "level1");
    EXPECT_EQ(inPlay["wallStyle"], "1"); // every campaign level has side walls
    EXPECT_EQ(inPlay["gameMode"], "1");
}

} // namespace content_game_test
