// The main menu driven end to end: the real program, headless, on a small
// game directory. Every script presses space as soon as the title asks for a
// key, and uses the menu half a second later.
#include <gtest/gtest.h>

#include "base/keyboard.h"
#include "front/credits.h"
#include "front/menu.h"
#include "front_fixture.h"
#include "play/level.h"

namespace front_menu_test {

using front::at;
using front::ScriptRun;

const std::string startUp = fixture::pastTitle;
// A cell whose pixels form no character of the font reads back as '?', so a row filled by a
// picture or by block sprites is 40 of them.
const std::string frame40(40, '?');

// The menu as the rows read it back.
void expectMenu(std::map<std::string, std::string>& s, const std::string& where) {
    // Many tests share these checks, and some call them twice; the trace puts the caller's own
    // words into the failure message.
    SCOPED_TRACE(where);
    // The frame is 20 pixels thick and a text row is 8 high, so rows 1 and 25 (pixels 0 to 7 and
    // 192 to 199) lie wholly inside it.
    EXPECT_EQ(s["row 01"], frame40);
    EXPECT_EQ(s["row 25"], frame40);
    EXPECT_EQ(at(s["row 04"], 17, 7), "ZAXBALL");
    EXPECT_EQ(at(s["row 07"], 12, 16), "1 PLAYER vs. CPU");
    EXPECT_EQ(at(s["row 09"], 12, 19), "2 PLAYER vs. PLAYER");
    EXPECT_EQ(at(s["row 11"], 12, 14), "3 LOAD A LEVEL");
    EXPECT_EQ(at(s["row 13"], 12, 13), "4 HIGH SCORES");
    EXPECT_EQ(at(s["row 15"], 12, 11), "5 VIEW HELP");
    EXPECT_EQ(at(s["row 17"], 12, 6), "6 QUIT");
    EXPECT_EQ(at(s["row 20"], 8, 26), "CHOOSE AN OPTION [ 1 - 6 ]");
    // Row 14 is where option 3 writes its prompt and its message. Columns 4 to 37 must be blank
    // again whenever the menu returns, or text from the last choice would stay between options 4
    // and 5.
    EXPECT_EQ(at(s["row 14"], 4, 34), std::string(34, ' '));
    // The mode reads 2 in the menu even after a campaign, which runs in mode 1, so this also
    // checks that the way back resets it.
    EXPECT_EQ(s["gameMode"], "2");
}

// None of 7, x, left and Esc is an option. Esc matters most here: it ends a game, but in the menu
// it must change nothing.
TEST(MenuEndToEnd, StartUpReachesTheMenuAndOtherKeysAreIgnored) {
    ScriptRun r;
    r.add(startUp)
        .add("after 0.5 key 7")
        .add("after 0.1 key x")
        .add("after 0.1 key left")
        .add("after 0.1 key esc");
    // Each delay counts from the script line before it. The state is saved to a file while the
    // program runs, and can be read only after run() has returned.
    r.stateAfter(0.2, "menu.txt").add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto s = r.state("menu.txt");
    expectMenu(s, "after start-up");
    // The menu leaves the cursor below its last text, which is on row 20.
    EXPECT_EQ(s["cursorRow"], "21");
    EXPECT_EQ(s["cursorColumn"], "1");
    EXPECT_EQ(s["textColour"], "32");
    EXPECT_EQ(s["levelName"], "");
    EXPECT_EQ(s["startupStage"], "2");
}

// Option 2, then Esc: the score screen waits for a key, and that key leads back to the menu with
// the counters at zero.
TEST(MenuEndToEnd, TwoPlayerGameEndedWithEscShowsTheFinalScore) {
    ScriptRun r;
    r.add(startUp).add("after 0.5 key 2").stateAfter(0.3, "game.txt").add("after 0.2 key esc");
    r.stateAfter(1, "final.txt")
        .add("after 1.5 key space")
        .stateAfter(0.5, "menu.txt")
        .add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto game = r.state("game.txt");
    EXPECT_EQ(game["gameMode"], "2");
    EXPECT_EQ(at(game["row 02"], 2, 3), "P1:");
    // The name is right-aligned in four columns, so the same four cells tell " P2:" from the
    // campaign's "CPU:".
    EXPECT_EQ(at(game["row 02"], 23, 4), " P2:");
    // No level was loaded: the empty grid without side walls.
    EXPECT_EQ(game["wallStyle"], "0");
    auto final = r.state("final.txt");
    EXPECT_EQ(final["row 01"].substr(0, 11), "Final Score");
    // The blank row shows that the arena, whose status line stood on row 2, was cleared before the
    // result was written.
    EXPECT_EQ(final["row 02"], std::string(40, ' '));
    EXPECT_EQ(final["row 03"].substr(0, 13), "Player 1:  0 ");
    EXPECT_EQ(final["row 04"].substr(0, 13), "Player 2:  0 ");
    EXPECT_EQ(final["row 06"].substr(0, 15), "We have a draw!");
    EXPECT_EQ(final["textColour"], "4");
    auto menu = r.state("menu.txt");
    expectMenu(menu, "after the game");
    EXPECT_EQ(menu["wins1"], "0");
    EXPECT_EQ(menu["points1"], "0");
    // Esc ended only the game; had it set this flag, the program would not have come back to the
    // menu.
    EXPECT_EQ(menu["quitGame"], "false");
}

// The table holds 10 down to 1 wins, so a loss with 0 wins beats no entry, and the space goes
// straight back to the menu without a name being asked for.
TEST(MenuEndToEnd, CampaignLeftWithEscIsALossAndRewritesTheTable) {
    ScriptRun r;
    // These lines have a leading space, a space after the comma and no quotes. The reader has to
    // accept them, and the exact text written back shows that they were understood.
    std::string handMade;
    for (int i = 10; i >= 1; --i)
        handMade += " " + std::to_string(i) + ", NAME" + std::to_string(i) + "\r\n";
    r.dir.write("HIGHS.DAT", handMade);
    r.add(startUp).add("after 0.5 key 1").stateAfter(0.3, "game.txt").add("after 0.2 key esc");
    r.stateAfter(1, "lost.txt")
        .add("after 1.5 key space")
        .stateAfter(0.5, "menu.txt")
        .add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto game = r.state("game.txt");
    EXPECT_EQ(game["gameMode"], "1");
    EXPECT_EQ(game["levelName"], "level1");
    EXPECT_EQ(game["wallStyle"], "1");
    EXPECT_EQ(at(game["row 02"], 23, 4), "CPU:");
    auto lost = r.state("lost.txt");
    EXPECT_EQ(at(lost["row 14"], 14, 14), "You have lost.");
    EXPECT_EQ(lost["textColour"], "2");
    auto menu = r.state("menu.txt");
    expectMenu(menu, "after the loss");
    EXPECT_EQ(menu["level"], "1");
    EXPECT_EQ(menu["wins1"], "0");
    // No place for 0 wins, but the table is written back in its own form.
    std::string written;
    // The program's own form has no padding and puts the name in quotes: " 10, NAME10" becomes
    // 10,"NAME10", with the same line ends.
    for (int i = 10; i >= 1; --i)
        written += std::to_string(i) + ",\"NAME" + std::to_string(i) + "\"\r\n";
    EXPECT_EQ(r.dir.read("HIGHS.DAT"), written);
    // Only HIGHS.DAT itself may remain once the table has been rewritten.
    EXPECT_FALSE(r.has("HIGHS.DAT.new"));
}

TEST(MenuEndToEnd, CampaignLossThatEarnsAPlaceAsksForAName) {
    ScriptRun r;
    // The last entry has -1 wins, so even 0 wins beats it. This is the counterpart of the test
    // above, where the lowest entry has 1.
    r.dir.write("HIGHS.DAT", front::highsText(front::tableOf({9, 8, 7, 6, 5, 4, 3, 2, 1, -1})));
    r.add(startUp).add("after 0.5 key 1").add("after 0.5 key esc").add("after 2.5 key space");
    r.stateAfter(0.5, "prompt.txt").add("after 0.2 type Zed").add("after 0.1 key enter");
    r.stateAfter(0.7, "menu.txt").add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto prompt = r.state("prompt.txt");
    EXPECT_EQ(prompt["row 01"].substr(0, 38), "Congratulations! You got a high score!");
    // The 17 characters of the prompt are followed by dots for the letters still to come; the
    // first 12 are checked.
    EXPECT_EQ(prompt["row 02"].substr(0, 29), "Enter your name: ............");
    auto menu = r.state("menu.txt");
    expectMenu(menu, "after the name");
    // Zed takes the last place with 0 wins, the tenth entry drops out, and the nine above keep
    // their order.
    EXPECT_EQ(r.dir.read("HIGHS.DAT"), front::highsText({{9, "P1"},
                                                         {8, "P2"},
                                                         {7, "P3"},
                                                         {6, "P4"},
                                                         {5, "P5"},
                                                         {4, "P6"},
                                                         {3, "P7"},
                                                         {2, "P8"},
                                                         {1, "P9"},
                                                         {0, "Zed"}}));
}

// Follows row 14 through its three states: the empty field, the half-filled field, and the message
// that takes its place.
TEST(MenuEndToEnd, LoadALevelWithAMissingName) {
    ScriptRun r;
    r.add(startUp)
        .add("after 0.5 key 3")
        .stateAfter(0.1, "prompt.txt")
        .add("after 0.1 type nosuch");
    r.stateAfter(0.1, "typed.txt").add("after 0.1 key enter").stateAfter(0.1, "box.txt");
    r.add("after 0.5 key space").stateAfter(0.5, "menu.txt").add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto prompt = r.state("prompt.txt");
    // The 34 cells are 17 of prompt, 8 dots for the name and 9 blanks, which fill columns 4 to 37
    // exactly.
    EXPECT_EQ(at(prompt["row 14"], 4, 34), "Enter File Name: ........         ");
    // No name has been tried yet, so the flag still has its value from before the lookup; it turns
    // false only after Enter.
    EXPECT_EQ(prompt["fileFound"], "true");
    auto typed = r.state("typed.txt");
    EXPECT_EQ(at(typed["row 14"], 4, 25), "Enter File Name: nosuch..");
    // The name is built up in the game's state with each key, not handed over at Enter.
    EXPECT_EQ(typed["levelName"], "nosuch");
    auto box = r.state("box.txt");
    EXPECT_EQ(at(box["row 14"], 4, 34), "That file does not exist!         ");
    EXPECT_EQ(box["fileFound"], "false");
    auto menu = r.state("menu.txt");
    expectMenu(menu, "after the missing file");
    // The failed name is dropped, so a later game does not try to load it again. The false flag,
    // however, stays as it is.
    EXPECT_EQ(menu["levelName"], "");
    EXPECT_EQ(menu["fileFound"], "false");
    EXPECT_EQ(menu["wallStyle"], "0");
}

// A level of wall style 3 with a block of type 5 at grid column 3, row 2,
// which shows its mark at text row 6, column 6.
void writeTypedLevel(const fixture::TempDir& dir) {
    front::writeMarkedBlocks(dir);
    std::vector<int> cells(98, 0);
    // The other 97 cells stay 0. Text column 6 starts at pixel 40, which is two 20-pixel blocks
    // from the left and so the left edge of grid column 3.
    cells[1] = 5;
    // The scripts type only "mine"; the program adds the extension itself.
    dir.write("mine.zxb", fixture::levelText(3, cells));
}

// Option 3 only loads the level and returns to the menu; the next game uses it up. The script
// plays two campaigns in one run to see both the use and the forgetting.
TEST(MenuEndToEnd, TypedLevelStartsTheCampaignOnceThenLevel1) {
    ScriptRun r;
    writeTypedLevel(r.dir);
    r.add(startUp).add("after 0.5 key 3").add("after 0.1 type mine").add("after 0.1 key enter");
    r.stateAfter(0.3, "loaded.txt")
        .add("after 0.5 key 1")
        .stateAfter(0.5, "game.txt")
        .add("after 0.2 key esc");
    r.add("after 2.8 key space")
        .stateAfter(0.5, "menu.txt")
        .add("after 0.5 key 1")
        .stateAfter(0.5, "again.txt");
    r.add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto loaded = r.state("loaded.txt");
    expectMenu(loaded, "after loading");
    EXPECT_EQ(loaded["fileFound"], "true");
    // The name is cleared once the level is in memory, so an empty name does not mean that no
    // level is waiting. The wall style shows that it is.
    EXPECT_EQ(loaded["levelName"], "");
    EXPECT_EQ(loaded["wallStyle"], "3");
    auto game = r.state("game.txt");
    EXPECT_EQ(game["gameMode"], "1");
    EXPECT_EQ(game["level"], "1");
    // A campaign begun without a typed level has "level1" here. The empty name shows that level1
    // was not loaded over the typed grid.
    EXPECT_EQ(game["levelName"], "");
    EXPECT_EQ(game["wallStyle"], "3");
    EXPECT_EQ(at(game["row 06"], 6, 1), std::string(1, front::blockMark(5)));
    // Back in the menu the typed level is forgotten: option 1 loads level1.
    auto menu = r.state("menu.txt");
    expectMenu(menu, "after the loss");
    auto again = r.state("again.txt");
    EXPECT_EQ(again["levelName"], "level1");
    EXPECT_EQ(again["wallStyle"], "1");
    // The mark of block 5 stood in this cell in the first game, so a blank shows that the typed
    // grid is gone and not merely its wall style.
    EXPECT_EQ(at(again["row 06"], 6, 1), " ");
}

// The waiting level serves option 2 as well, which otherwise starts on an empty grid of wall style
// 0.
TEST(MenuEndToEnd, TypedLevelIsPlayedByTwoPlayers) {
    ScriptRun r;
    writeTypedLevel(r.dir);
    r.add(startUp).add("after 0.5 key 3").add("after 0.1 type mine").add("after 0.1 key enter");
    r.add("after 0.8 key 2").stateAfter(0.5, "game.txt").add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto game = r.state("game.txt");
    EXPECT_EQ(game["gameMode"], "2");
    EXPECT_EQ(game["wallStyle"], "3");
    EXPECT_EQ(at(game["row 02"], 23, 4), " P2:");
    EXPECT_EQ(at(game["row 06"], 6, 1), std::string(1, front::blockMark(5)));
}

TEST(MenuEndToEnd, HighScoresOverTheArenaOfTheCurrentLevel) {
    ScriptRun r;
    r.add(startUp).add("after 0.5 key 4").stateAfter(0.5, "table.txt").add("after 0.5 key space");
    r.stateAfter(0.5, "menu.txt").add("after 0.5 quit");
    EXPECT_EQ(r.run(), 0);
    auto t = r.state("table.txt");
    EXPECT_EQ(at(t["row 07"], 11, 4), "NAME");
    EXPECT_EQ(at(t["row 07"], 26, 4), "WINS");
    for (int p = 1; p <= 10; ++p) {
        // Place p is on row p + 9: place 1 is PLAYER0 with 10 wins on row 10, and place 10 is
        // PLAYER9 with 1 win on row 19.
        std::string key = front::rowKey(p + 9);
        std::string wins = std::to_string(11 - p);
        EXPECT_EQ(at(t[key], 11, 7), "PLAYER" + std::to_string(p - 1)) << p;
        // Wins are right-aligned in columns 25 to 29, so they end under the last letter of WINS:
        // 10 is written as three blanks and two digits.
        EXPECT_EQ(at(t[key], 25, 5), std::string(5 - wins.size(), ' ') + wins) << p;
    }
    // The arena's status line shows above the box.
    EXPECT_EQ(at(t["row 02"], 2, 3), "P1:");
    EXPECT_EQ(t["textColour"], "4");
    auto menu = r.state("menu.txt");
    expectMenu(menu, "after the table");
    // Looking at the table must leave its file as it was, unlike a finished campaign, which writes
    // it back.
    EXPECT_EQ(r.dir.read("HIGHS.DAT"), front::fixtureHighs());
}

TEST(MenuEndToEnd, QuitThroughTheSlideshowAndTheThanksScreen) {
    ScriptRun r;
    // The slideshow runs its seven pictures and waits on the last one.
    r.add(startUp)
        .add("after 0.5 key 6")
        .stateAfter(33.5, "slideshow.txt")
        .add("after 2 key space");
    r.stateAfter(4, "thanks.txt").add("after 1 key space").stateAfter(1, "never.txt");
    EXPECT_EQ(r.run(), 0);
    auto show = r.state("slideshow.txt");
    // These are the same 27 cells that hold the thanks line afterwards.
    EXPECT_EQ(at(show["row 21"], 1, 27), std::string(27, '?')); // a picture, no text yet
    auto t = r.state("thanks.txt");
    EXPECT_EQ(t["row 21"].substr(0, 27), "Thanks for playing Zaxball!");
    EXPECT_EQ(t["row 22"].substr(0, zax::credits::thanksLine1.size()), zax::credits::thanksLine1);
    EXPECT_EQ(t["row 23"].substr(0, zax::credits::thanksLine2.size()), zax::credits::thanksLine2);
    EXPECT_EQ(t["row 24"].substr(0, 16), "Press any key...");
    EXPECT_EQ(t["row 20"], std::string(40, ' '));
    EXPECT_EQ(t["textColour"], "4");
    // The program ended with the key, before the script's last line.
    EXPECT_FALSE(r.has("never.txt"));
}

// The key that stops the slideshow must not close the thanks screen as well: that screen is still
// up 7 seconds later and needs a space of its own.
TEST(MenuEndToEnd, QuitWithAKeyDuringTheFirstPicture) {
    ScriptRun r;
    r.add(startUp).add("after 0.5 key 6").add("after 1.5 key space").stateAfter(7, "thanks.txt");
    r.add("after 1 key space").stateAfter(1, "never.txt");
    EXPECT_EQ(r.run(), 0);
    auto t = r.state("thanks.txt");
    EXPECT_EQ(t["row 21"].substr(0, 27), "Thanks for playing Zaxball!");
    EXPECT_FALSE(r.has("never.txt"));
}

// --- In-process: the menu screen and the name editor -------------------------

TEST(DrawMainMenu, ColoursAndTheCursorLeftForThePrompt) {
    fixture::TempDir dir;
    fixture::writeGameFiles(dir);
    front::Session s(dir, "");
    zax::drawMainMenu();
    // Each entry is the first cell of a text. The colours of the options climb from 41 to 43 and
    // fall again to 40.
    struct Line {
        int row, column, colour;
    } lines[] = {{4, 17, 32},  {7, 12, 41},  {9, 12, 42},  {11, 12, 43},
                 {13, 12, 42}, {15, 12, 41}, {17, 12, 40}, {20, 8, 32}};
    for (const auto& l : lines)
        EXPECT_EQ(front::cellColour(l.row, l.column), l.colour) << l.row;
    EXPECT_EQ(zax::screen.textColour, 32);
    EXPECT_EQ(zax::screen.cursorRow, 21);
    EXPECT_EQ(zax::screen.cursorColumn, 1);
    // The frame of block sprites of type 2 all round.
    EXPECT_EQ(zax::getPixel(0, 0), fixture::blockColour);
    EXPECT_EQ(zax::getPixel(319, 199), fixture::blockColour);
    // The frame is 20 pixels thick, so (20, 20) is the first pixel inside it and must still be
    // background.
    EXPECT_EQ(zax::getPixel(20, 20), 0);
}

TEST(EnterLevelName, AcceptsOneToEightLettersAndDigits) {
    // A key press is a character code followed by a scan code.
    constexpr zax::KeyPress enter{13, 28}, backspace{8, 14};
    // The scan code is left at 0, as the editor goes by the character code when there is one.
    auto keysOf = [](const std::string& text) {
        std::vector<zax::KeyPress> keys;
        for (char c : text)
            keys.push_back({static_cast<std::uint8_t>(c), 0});
        return keys;
    };
    // Each case lists its keys without the final Enter, the name that must result, and the field
    // as it must look on the screen, dots included.
    struct Case {
        const char* what;
        std::vector<zax::KeyPress> keys;
        std::string name;
        std::string field; // row 14, columns 21 to 28
    } cases[] = {
        {"letters", keysOf("abc"), "abc", "abc....."},
        {"upper and lower case and digits", keysOf("Ab9"), "Ab9", "Ab9....."},
        {"Enter on an empty name is ignored", {enter, enter, {'x', 0}}, "x", "x......."},
        {"a ninth letter is dropped", keysOf("ABCDEFGHI"), "ABCDEFGH", "ABCDEFGH"},
        {"backspace after eight removes the eighth", keysOf("ABCDEFGH"), "ABCDEFG", "ABCDEFG."},
        {"other characters are ignored", keysOf("a-b_c! ."), "abc", "abc....."},
        {"extended keys give their scan code letters",
         {{0, 75}, {0, 72}, {0, 77}, {0, 80}, {0, 59}},
         "KHMP",
         "KHMP...."},
        {"backspace on an empty name", {backspace, {'z', 0}}, "z", "z......."},
    };
    // keysOf makes only characters, so the backspace of the fifth case is added here. The index
    // has to follow if the table is reordered.
    cases[4].keys.push_back(backspace);
    for (auto& c : cases) {
        fixture::TempDir dir;
        fixture::writeGameFiles(dir);
        front::Session s(dir, "");
        // An earlier name must be replaced and not added to: after "abc" the result is "abc", not
        // "oldabc".
        zax::game.levelName = "old";
        // Only Enter on a name that is not empty ends the editor, so every case needs this last
        // key. In the case of extended keys, 75, 72, 77 and 80 are the codes of K, H, M and P,
        // while 59 is a semicolon and is dropped.
        c.keys.push_back(enter);
        for (auto k : c.keys)
            ASSERT_TRUE(zax::pushKey(k)) << c.what;
        EXPECT_EQ(s.run([] { zax::enterLevelName(); }), -1) << c.what;
        EXPECT_EQ(zax::game.levelName, c.name) << c.what;
        EXPECT_EQ(at(front::row(14), 4, 17), "Enter File Name: ") << c.what;
        EXPECT_EQ(at(front::row(14), 21, 8), c.field) << c.what;
        // Every key, the ignored ones and the final Enter included, must have been taken, or the
        // leftovers would act as input for whatever reads keys next.
        EXPECT_EQ(zax::keyQueue.keyCount, 0) << c.what;
    }
}

} // namespace front_menu_test
