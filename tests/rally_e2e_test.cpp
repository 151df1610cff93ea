// The real program, headless, driven by scripts of keys: a two-player game
// on a test level, from the menu to the final score.
#include <gtest/gtest.h>

#include "fixture.h"

namespace rally_e2e_test {

// Plays whole two-player games in the real program by writing a script of keys and dumps, running
// it to its end, and only then checking the files it left. SetUp puts the game files into a
// directory that is new for each test, and the state dumps and the screenshot go there too. Each
// test starts from the lines of startTwoPlayerGame and adds its own steps, ending with quit. The
// exit status from runScript is checked as well as the dumps, which readState turns into values
// looked up by name, with screen rows such as "row 02" among them.
class RallyEndToEnd : public ::testing::Test {
  protected:
    fixture::TempDir dir;
    void SetUp() override { fixture::writeGameFiles(dir); }
    std::string file(const std::string& name) const { return (dir.path / name).string(); }
    // Start-up, load level1 with option 3, then option 2: a two-player game.
    std::string startTwoPlayerGame() const {
        // Ends in a newline, so a test can append its next step directly.
        return fixture::pastTitle + "after 1 key 3\n"
                                    "after 0.5 type level1\n"
                                    "after 0.2 key enter\n"
                                    "after 0.5 key 2\n";
    }
};

TEST_F(RallyEndToEnd, TwoPlayerGamePlaysToTheFinalScore) {
    int status =
        fixture::runScript(dir, startTwoPlayerGame() + "after 1 state " + file("rally.txt") +
                                    "\n"
                                    "at 400 state " +
                                    file("end.txt") +
                                    "\n"
                                    "after 0 shot " +
                                    file("end.png") +
                                    "\n"
                                    "after 0 quit\n");
    EXPECT_EQ(status, 0);
    auto rally = fixture::readState(file("rally.txt"));
    EXPECT_EQ(rally["gameMode"], "2");
    EXPECT_EQ(rally["wallStyle"], "1");
    // The columns matter to the next test too: counted from 0 in the whole row, player 1's points
    // fill columns 4 to 6 and player 2's columns 26 to 28.
    EXPECT_EQ(rally["row 02"].substr(1, 38), "P1:  0 WINS:  0   1   P2:  0 WINS:   0");
    EXPECT_EQ(rally["paddle1X"], "149");

    auto end = fixture::readState(file("end.txt"));
    EXPECT_EQ(end["row 01"].substr(0, 11), "Final Score");
    EXPECT_EQ(end["row 02"], std::string(40, ' '));
    // The score is taken from the screen because the counters are back at 0 by now. The blank
    // after the 4 is compared too, so a longer number starting with 4 would not match.
    std::string p1 = end["row 03"].substr(0, 13), p2 = end["row 04"].substr(0, 13);
    // No key is pressed once the game has begun, so either side may win; the verdict below is
    // derived from the score found here.
    EXPECT_TRUE(p1 == "Player 1:  4 " || p2 == "Player 2:  4 ") << p1 << "/" << p2;
    std::string verdict = end["row 06"].substr(0, 23);
    EXPECT_EQ(verdict,
              p2 == "Player 2:  4 " ? "Player 2 is the winner!" : "Player 1 is the winner!");
    EXPECT_EQ(end["points1"], "0"); // cleared after the game
    EXPECT_EQ(end["wins1"], "0");
    EXPECT_TRUE(dir.exists("end.png"));
}

TEST_F(RallyEndToEnd, PointsAreCountedOnTheStatusLineAfterEachRally) {
    // Nobody plays: the ball leaves the field again and again. Sample the
    // status line every few seconds and check it only ever counts up by one.
    std::string script = startTwoPlayerGame();
    for (int i = 0; i < 40; ++i)
        script += "after 2 state " + file("s" + std::to_string(i) + ".txt") + "\n";
    script += "after 0 quit\n";
    ASSERT_EQ(fixture::runScript(dir, script), 0);
    int last = 0, seen = 0;
    for (int i = 0; i < 40; ++i) {
        auto s = fixture::readState(file("s" + std::to_string(i) + ".txt"));
        // The counters are cleared once the game is over, so a later sample would make the total
        // seem to fall.
        if (s["row 01"].substr(0, 11) == "Final Score") break;
        int total = std::stoi(s["points1"]) + std::stoi(s["points2"]);
        EXPECT_GE(total, last);
        // Samples are 2 seconds apart, so at most one point may fall between two of them: after a
        // total of 2, both 2 and 3 pass, but 4 fails.
        EXPECT_LE(total, last + 1);
        std::string line = s["row 02"];
        if (line.substr(1, 3) == "P1:") {
            EXPECT_EQ(std::stoi(line.substr(4, 3)), std::stoi(s["points1"]));
            EXPECT_EQ(std::stoi(line.substr(26, 3)), std::stoi(s["points2"]));
        }
        last = total;
        ++seen;
    }
    // 3 and not 4, since a game won 4 to 0 may end between two samples, leaving 3 as the last
    // total seen.
    EXPECT_GE(last, 3);
    EXPECT_GT(seen, 5);
}

TEST_F(RallyEndToEnd, EscEndsTheGameWithoutAPointAndPauseWaitsForAKey) {
    int status = fixture::runScript(dir, startTwoPlayerGame() +
                                             "after 0.5 key p\n"
                                             "after 0.5 state " +
                                             file("paused.txt") +
                                             "\n"
                                             "after 5 state " +
                                             file("still.txt") +
                                             "\n"
                                             "after 0 key space\n"
                                             "after 0.2 key esc\n"
                                             "after 0.5 state " +
                                             file("end.txt") +
                                             "\n"
                                             "after 0 quit\n");
    EXPECT_EQ(status, 0);
    auto paused = fixture::readState(file("paused.txt"));
    auto still = fixture::readState(file("still.txt"));
    EXPECT_EQ(paused["row 14"].substr(16, 6), "Paused");
    // The two dumps are 5 seconds apart with no key between them, so a ball still moving would
    // show different coordinates.
    EXPECT_EQ(paused["ballX"], still["ballX"]);
    EXPECT_EQ(paused["ballY"], still["ballY"]);
    auto end = fixture::readState(file("end.txt"));
    EXPECT_EQ(end["row 01"].substr(0, 11), "Final Score");
    EXPECT_EQ(end["row 03"].substr(0, 13), "Player 1:  0 ");
    EXPECT_EQ(end["row 04"].substr(0, 13), "Player 2:  0 ");
    EXPECT_EQ(end["row 06"].substr(0, 15), "We have a draw!");
    EXPECT_EQ(end["textColour"], "4");
}

} // namespace rally_e2e_test
