// The five help pages, paged through from the menu's option 5. The block
// sprites of the test directory show a letter in their top-left cell, so the
// rows read back tell which block stands beside which line.
#include <gtest/gtest.h>

#include "base/keyboard.h"
#include "front/credits.h"
#include "front/help.h"
#include "front_fixture.h"

namespace front_help_test {

using front::at;

// A string expected at a 1-based text position. Its length also sets how many cells are compared,
// so trailing spaces demand that those cells are blank.
struct Text {
    int row, column;
    std::string text;
};

struct Page {
    std::vector<Text> lines;
    std::vector<std::pair<int, int>> blocks; // text row of the sprite's top, block type
};

// Wraps the letter in a string because at() returns one: type 3 gives "d", type 10 gives "k".
std::string mark(int type) {
    return std::string(1, front::blockMark(type));
}

// The map is taken by non-const reference because operator[] inserts an empty string for a missing
// key. A state without a wanted row then makes substr throw in at(), since the columns used here
// start past the end of an empty string.
void expectPage(std::map<std::string, std::string>& s, int number, const Page& page) {
    SCOPED_TRACE("page " + std::to_string(number));
    auto rowOf = [&](int r) { return s[front::rowKey(r)]; };
    for (const auto& l : page.lines)
        EXPECT_EQ(at(rowOf(l.row), l.column, l.text.size()), l.text) << "row " << l.row;
    for (const auto& [r, type] : page.blocks) {
        // The sprite's top-left cell falls on text column 4, so the letter read there is the block
        // type: type 4 must read back as "e".
        EXPECT_EQ(at(rowOf(r), 4, 1), mark(type)) << "block at row " << r;
        // One text row down are sprite pixel rows 8 to 15, of which 10 to 15 are solid. The sprite
        // is 20 pixels wide, so it fills two cells and half of a third; none of the three matches
        // a letter, and each reads as "?".
        EXPECT_EQ(at(rowOf(r + 1), 4, 3), "???") << "block at row " << r; // its solid lower half
    }
    EXPECT_EQ(at(rowOf(22), 27, 11), "Page " + std::to_string(number) + " of 5");
    // The frame of blocks stays round every page.
    EXPECT_EQ(rowOf(1), std::string(40, '?'));
    EXPECT_EQ(rowOf(25), std::string(40, '?'));
    EXPECT_EQ(s["textColour"], "32");
}

// Runs the whole program from the title through the menu, so the pages are checked only
// afterwards, from the state files that the script left in the game directory.
TEST(HelpEndToEnd, FivePagesEachEndedByAKeyThenTheMenu) {
    front::ScriptRun r;
    front::writeMarkedBlocks(r.dir);
    r.add(fixture::pastTitle).add("after 0.5 key 5");
    for (int p = 1; p <= 5; ++p) {
        // Each time counts from the script line before, so page p is recorded 0.2 * p seconds
        // after key 5, and the space that leaves it follows 0.1 seconds later. Recording after the
        // space would catch the next page instead.
        r.stateAfter(p == 1 ? 0.2 : 0.1, "page" + std::to_string(p) + ".txt");
        r.add("after 0.1 key space");
    }
    r.stateAfter(0.4, "menu.txt").add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);

    // The text lines come first, then the blocks. Entries made of spaces check that older text is
    // gone: row 21 must be blank on page 4 although page 3 has a line there.
    Page pages[5] = {
        {{{4, 15, "ZAXBALL HELP"},
          {7, 4, "Much like the original zaxball, the"},
          {11, 4, "players gets 4 points.  A point is"},
          {14, 4, "However, unlike the original zaxball;"},
          {16, 4, "There are 99 different levels in"},
          {19, 4, "traps in them.                    "}},
         {}},
        {{{4, 4, "Most of the blocks are normal, but"},
          {6, 4, "things when they are hit:"},
          {8, 7, "<-- This block will slow down"},
          {9, 7, "    the first player's paddle."},
          {12, 7, "    the second player's paddle."},
          {14, 7, "<-- This block will speed up"},
          {18, 7, "    the second player's paddle."}},
         {{8, 4}, {11, 3}, {14, 5}, {17, 6}}},
        {{{4, 4, "                                  "}, // blanked
          {5, 7, "<-- This block will enlarge the"},
          {6, 7, "    second player's paddle."},
          {9, 7, "    first player's paddle."},
          {11, 7, "<-- This block will shrink the"},
          {15, 7, "    second player's paddle."},
          {18, 4, "to how much they can speed up/slow"},
          {21, 4, "ordinary game of zaxball."}},
         {{5, 7}, {8, 8}, {11, 9}, {14, 10}}},
        {{{4, 4, "The controls for Zaxball are as"},
          {5, 4, "follows:"},
          {7, 4, "               LEFT   RIGHT   STOP"},
          {8, 4, "Player 1:         A       D      S"},
          {9, 4, "Player 2:        <-      ->   Down"},
          {11, 4, "Esc quits the current game."},
          {17, 4, "select option 3 (Load a Level) at"},
          {20, 4, "select a 1 or 2 player game."},
          {21, 4, "                                  "}},
         {}},
        {{{4, 5, "Prorgramming, Graphics, and Sound"},
          {5, 16, std::string(zax::credits::authorName)},
          {7, 14, "Special Thanks"},
          {8, 11, std::string(zax::credits::contributorNames[0])},
          {9, 15, std::string(zax::credits::contributorNames[1])},
          {10, 13, std::string(zax::credits::contributorNames[2])},
          {11, 17, std::string(zax::credits::contributorNames[3])},
          {13, 18, "Hails"},
          {14, 4, std::string(zax::credits::greetingLines[0])},
          {17, 4, std::string(zax::credits::greetingLines[3])},
          {18, 4, "I forgot..."}},
         {}},
    };
    for (int p = 1; p <= 5; ++p) {
        auto s = r.state("page" + std::to_string(p) + ".txt");
        expectPage(s, p, pages[p - 1]);
    }
    // The fifth space must lead back to the menu, which is drawn again by the time this state is
    // taken 0.4 seconds later.
    auto menu = r.state("menu.txt");
    EXPECT_EQ(at(menu["row 04"], 17, 7), "ZAXBALL");
    EXPECT_EQ(at(menu["row 20"], 8, 26), "CHOOSE AN OPTION [ 1 - 6 ]");
}

// Calls showHelp directly with an empty script, so the keys pushed here are the only ones it can
// get. One key fewer would leave a page waiting.
TEST(ShowHelp, KeysAlreadyWaitingTurnEveryPageAndPage5Stays) {
    fixture::TempDir dir;
    fixture::writeGameFiles(dir);
    front::Session s(dir, "");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(zax::pushKey({' ', 57}));
    double start = s.host.time;
    // -1 means that showHelp returned normally instead of ending the program.
    EXPECT_EQ(s.run([] { zax::showHelp(); }), -1);
    // Measured on the host's own clock: with the keys already there, no page may hold the reader
    // for a minimum time.
    EXPECT_LT(s.host.time - start, 0.01);
    EXPECT_EQ(at(front::row(4), 5, 33), "Prorgramming, Graphics, and Sound");
    EXPECT_EQ(at(front::row(22), 27, 11), "Page 5 of 5");
    EXPECT_EQ(front::cellColour(4, 5), 32);
    EXPECT_EQ(front::cellColour(18, 4), 32);
    EXPECT_EQ(zax::screen.textColour, 32);
}

} // namespace front_help_test
