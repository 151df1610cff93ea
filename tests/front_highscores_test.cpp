// The high score table: reading HIGHS.DAT, the insertion rule, the name
// editor, the written form and the rewrite that never loses the table.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/keyboard.h"
#include "front/highscores.h"
#include "front_fixture.h"

namespace front_highscores_test {

using front::at;
using front::row;
using front::Session;

// Puts the keys in the buffer before the code that reads them runs. A failed ASSERT_TRUE leaves
// only this helper, not the test that called it.
void pushKeys(const std::vector<zax::KeyPress>& keys) {
    for (auto k : keys)
        ASSERT_TRUE(zax::pushKey(k));
}

// Plain characters carry scan code 0 here, so what the name editor stores for them must come from
// the character code.
std::vector<zax::KeyPress> typed(const std::string& text) {
    std::vector<zax::KeyPress> keys;
    for (char c : text)
        keys.push_back({static_cast<std::uint8_t>(c), 0});
    return keys;
}

// Each pair is character code, then scan code. Code 0 marks an extended key; the left arrow's scan
// code 75 is also the letter "K", which the name tests rely on.
constexpr zax::KeyPress enter{13, 28}, backspace{8, 14}, esc{27, 1}, leftArrow{0, 75};

// Fills the directory in its constructor, so a Session built after it finds the sprite files it
// loads.
struct GameDir {
    GameDir() { fixture::writeGameFiles(dir); }
    fixture::TempDir dir;
};

// The first line of the fatal error screen for a code.
std::string fatalFirstLine(int code) {
    std::string line =
        "An unexpected program error has occured.  The error code was: " + std::to_string(code) +
        " ";
    // With a two-digit code the text has 65 characters, so one blank is added to reach the 66 that
    // the tests cut from the screen row.
    line.resize(66, ' ');
    return line;
}

// The name of the rewrite's temporary file left in the directory, or "".
std::string temporaryFile(const fixture::TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        std::string name = entry.path().filename().string();
        // Searching backwards from position 0 tests only the start of the name. The final dot of
        // the prefix keeps HIGHS.DAT itself from matching.
        if (name.rfind("HIGHS.DAT.", 0) == 0) return name;
    }
    return "";
}

bool leftTemporaryFile(const fixture::TempDir& dir) {
    return !temporaryFile(dir).empty();
}

// --- Insertion rule ---------------------------------------------------------

zax::HighScoreTable tableWithWins(const std::vector<int>& wins) {
    // Fills one slot per given number and leaves the spare eleventh slot at its initial value. The
    // names P1, P2 and so on record the starting place, so a shift shows up in them.
    zax::HighScoreTable t{};
    for (std::size_t i = 0; i < wins.size(); ++i)
        t[i] = {wins[i], "P" + std::to_string(i + 1)};
    return t;
}

// The place is 1-based and 0 means no entry. A result takes the place of the first entry strictly
// smaller than it: 7 against 9, 7, 7, 3 stops at the 3 and gives 4, while 1 against a table ending
// in 1 finds nothing.
TEST(HighScorePlace, TiesGoBelowAndTheTenthTieDoesNotEnter) {
    struct Case {
        std::vector<int> wins;
        int result, place;
    } cases[] = {
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 5, 0},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 6, 1},
        {{9, 7, 7, 3, 2, 2, 1, 1, 1, 1}, 7, 4},
        {{9, 7, 7, 3, 2, 2, 1, 1, 1, 1}, 1, 0},
        {{9, 7, 7, 3, 2, 2, 1, 1, 1, 0}, 1, 10},
        {{3, 2, 1, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {{3, 2, 1, 0, 0, 0, 0, 0, 0, -1}, 0, 10},
        // The table is never sorted: the first smaller entry wins, wherever it is.
        {{1, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zax::highScorePlace(tableWithWins(c.wins), c.result), c.place) << c.result;
}

// Place 4 is index 3, so P4 to P10 each move down one slot and P1 to P3 stay. P10 lands in index
// 10, which the written form leaves out.
TEST(HighScorePlace, InsertionPushesTheTenthIntoTheSpareSlot) {
    auto t = tableWithWins({9, 7, 7, 3, 2, 2, 1, 1, 1, 1});
    zax::insertHighScore(t, 4, {7, "NEW"});
    EXPECT_EQ(t[2], (zax::HighScoreEntry{7, "P3"}));
    EXPECT_EQ(t[3], (zax::HighScoreEntry{7, "NEW"}));
    EXPECT_EQ(t[4], (zax::HighScoreEntry{3, "P4"}));
    EXPECT_EQ(t[9], (zax::HighScoreEntry{1, "P9"}));
    EXPECT_EQ(t[10], (zax::HighScoreEntry{1, "P10"}));
    EXPECT_EQ(zax::highScoreFileText(t).find("P10"), std::string::npos);
}

// --- Written form ------------------------------------------------------------

TEST(HighScoreFileText, NumberCommaQuotedNameCrLf) {
    zax::HighScoreTable t = tableWithWins({12, -3, 0, 0, 0, 0, 0, 0, 0, 0});
    t[0].name = "ANN";
    t[1].name = "";
    t[2].name = "SAY \"HI\"";
    std::string text = zax::highScoreFileText(t);
    // The records are cut by length: the first takes 10 characters with its line end and the
    // second 7, so the third starts at 17.
    EXPECT_EQ(text.substr(0, 10), "12,\"ANN\"\r\n");
    EXPECT_EQ(text.substr(10, 7), "-3,\"\"\r\n");
    // A double quote inside would end the name early when read back.
    EXPECT_EQ(text.substr(17, 14), "0,\"SAY 'HI'\"\r\n");
}

// --- Reading rules -----------------------------------------------------------

struct ReadCase {
    const char* what;
    std::string file;
    std::vector<zax::HighScoreEntry> firstEntries;
};

// `count` is the number of records already in `head`; the rest are filled up to ten, because a
// file that runs out before the tenth record ends the program.
std::string tenRecordsAfter(const std::string& head, int count) {
    std::string text = head;
    for (int i = count; i < 10; ++i)
        text += "1,\"X\"\r\n";
    return text;
}

TEST(ReadHighScores, FollowsTheFieldRules) {
    using namespace std::string_literals;
    // The s suffix keeps the zero characters, at which a plain C string would stop. The first
    // number is split into two literals because "\0" directly followed by "0" would be read as one
    // octal escape.
    ReadCase cases[] = {
        {"unquoted names, blanks before fields",
         tenRecordsAfter("  10, ANN\r\n 9 ,BOB  \r\n\t8,  CAT\r\n", 3),
         {{10, "ANN"}, {9, "BOB"}, {8, "CAT"}}},
        {"zero characters skipped",
         tenRecordsAfter("1\0"s
                         "0,\"A\0NN\"\r\n"s
                         "\0"s
                         "9,B\0OB\r\n"s,
                         2),
         {{10, "ANN"}, {9, "BOB"}}},
        {"line ends inside quotes",
         tenRecordsAfter("5,\"TWO\r\nLINES\"\r\n4,\"\"\r\n", 2),
         {{5, "TWO\r\nLINES"}, {4, ""}}},
        {"records on one line",
         tenRecordsAfter("3,A,2,\"B\",1,C\r\n", 3),
         {{3, "A"}, {2, "B"}, {1, "C"}}},
        {"bare line feeds", tenRecordsAfter("7,\"G\"\n6,H\n", 2), {{7, "G"}, {6, "H"}}},
        {"a quote in an unquoted name", tenRecordsAfter("7,O\"NEIL\r\n", 1), {{7, "O\"NEIL"}}},
        {"records after the tenth ignored",
         tenRecordsAfter("", 0) + "99,\"EXTRA\"\r\ngarbage",
         {{1, "X"}}},
    };
    for (const auto& c : cases) {
        GameDir g;
        g.dir.write("HIGHS.DAT", c.file);
        // Reading needs no screen, so the session skips graphics mode and the sprites.
        Session s(g.dir, "", false);
        zax::HighScoreTable t{};
        EXPECT_EQ(s.run([&] { zax::readHighScores(t); }), -1) << c.what;
        for (std::size_t i = 0; i < c.firstEntries.size(); ++i)
            EXPECT_EQ(t[i], c.firstEntries[i]) << c.what << " place " << i + 1;
        // The last record is a filler in every case, so this also shows that reading got through
        // all ten records after the unusual ones.
        EXPECT_EQ(t[9], (zax::HighScoreEntry{1, "X"})) << c.what;
    }
}

// --- checkHighScore ----------------------------------------------------------

struct Check {
    // The file and the wins are set after the session is built, because its constructor resets the
    // game. Keys are pushed by the test between construction and run().
    explicit Check(const std::string& highs, int wins1, int colour = 2) : session(g.dir, "") {
        g.dir.write("HIGHS.DAT", highs);
        zax::campaign.wins1 = wins1;
        zax::setTextColour(colour);
    }
    int run() {
        return session.run([] { zax::checkHighScore(); });
    }
    std::string file() const { return g.dir.read("HIGHS.DAT"); }
    // Must stay declared before the session: members are built in this order, and the session's
    // constructor already uses the directory.
    GameDir g;
    Session session;
};

// A result of 5 finds no smaller entry, so no name is asked for, but the table is still written
// back.
TEST(CheckHighScore, EqualToAllEntriesAsksNothingAndRewritesTheSame) {
    std::string highs = front::highsText(front::tableOf({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
    Check c(highs, 5);
    // A name prompt would wait for keys that never come.
    EXPECT_EQ(c.run(), -1);
    EXPECT_EQ(c.file(), highs);
    // Both prompt rows are blank, so the question was not even drawn.
    EXPECT_EQ(row(1), std::string(40, ' '));
    EXPECT_EQ(row(2), std::string(40, ' '));
    EXPECT_FALSE(leftTemporaryFile(c.g.dir));
}

TEST(CheckHighScore, TieGoesBelowAndTheTenthIsDropped) {
    Check c(front::highsText(front::tableOf({9, 7, 7, 3, 2, 2, 1, 1, 1, 1})), 7);
    pushKeys(typed("ANN"));
    pushKeys({enter});
    EXPECT_EQ(c.run(), -1);
    // The new 7 stands below both older ones at place 4, and P10 has fallen off the end.
    EXPECT_EQ(c.file(), front::highsText({{9, "P1"},
                                          {7, "P2"},
                                          {7, "P3"},
                                          {7, "ANN"},
                                          {3, "P4"},
                                          {2, "P5"},
                                          {2, "P6"},
                                          {1, "P7"},
                                          {1, "P8"},
                                          {1, "P9"}}));
    EXPECT_EQ(row(1).substr(0, 38), "Congratulations! You got a high score!");
    // The prompt text takes 17 columns, so the name field starts at column 18. It is twelve cells
    // wide, and the nine unused ones show dots.
    EXPECT_EQ(row(2).substr(0, 29), "Enter your name: ANN.........");
    // The prompt keeps the colour the caller left: 2 after a lost game.
    EXPECT_EQ(front::cellColour(1, 1), 2);
    EXPECT_EQ(front::cellColour(2, 18), 2);
}

// Zero is compared like any other result: it does not pass an entry of 0, but it does pass -2 and
// takes place 10.
TEST(CheckHighScore, ZeroEntersOnlyAboveANegativeEntry) {
    Check none(front::highsText(front::tableOf({3, 2, 1, 0, 0, 0, 0, 0, 0, 0})), 0);
    EXPECT_EQ(none.run(), -1);
    EXPECT_EQ(none.file(), front::highsText(front::tableOf({3, 2, 1, 0, 0, 0, 0, 0, 0, 0})));

    // Building this second session redirects the global host, game directory and wins to it, so
    // the first one must be finished with by now.
    Check one(front::highsText(front::tableOf({3, 2, 1, 0, 0, 0, 0, 0, 0, -2})), 0);
    pushKeys(typed("Z"));
    pushKeys({enter});
    EXPECT_EQ(one.run(), -1);
    // The record 0,"Z" and its line end make 7 characters, and at place 10 it is the last in the
    // file.
    EXPECT_EQ(one.file().substr(one.file().size() - 7), "0,\"Z\"\r\n");
}

// Each case types a name and compares both what reaches the file and what the field still shows.
// They can differ: a double quote stays on the screen and is changed only in the written form.
TEST(CheckHighScore, NameEditor) {
    std::string thirteen = "ABCDEFGHIJKLM";
    struct Case {
        const char* what;
        // Completed below the table where typed() cannot give the whole sequence; an Enter is
        // added to those that lack one.
        std::vector<zax::KeyPress> keys;
        std::string stored; // as written to HIGHS.DAT
        std::string field;  // row 2 from column 18, 12 characters
    } cases[] = {
        {"Enter at once", {enter}, "", "............"},
        {"more than twelve", typed("ABCDEFGHIJKLMN"), "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"backspace after more than twelve removes the twelfth", typed(thirteen), "ABCDEFGHIJK",
         "ABCDEFGHIJK."},
        {"backspace on an empty name", {backspace, backspace}, "C", "C..........."},
        {"backspace restores the field mark", typed("ABC"), "AB", "AB.........."},
        {"extended key as two characters, Esc as typed", typed("A"),
         std::string("A\0K\x1b"
                     "B",
                     5),
         ""},
        {"double quote written as a single quote", typed("O\"K"), "O'K", "O\"K........."},
    };
    // These indexes follow the order of the cases above, so a case inserted among them needs the
    // numbers changed. Here the thirteenth letter was refused, so the backspace takes away the "L"
    // and leaves eleven.
    cases[2].keys.push_back(backspace);
    cases[3].keys.push_back({'C', 0});
    cases[4].keys.push_back(backspace);
    // The left arrow goes in as a zero character and "K", and Esc as character 27. With "A" and
    // "B" that makes the five characters of the expected name, whose length is given explicitly
    // because of the zero.
    cases[5].keys.insert(cases[5].keys.end(), {leftArrow, esc, {'B', 0}});
    for (auto& c : cases) {
        // Without a final Enter the editor would go on waiting for keys. Only the first case
        // already ends with one.
        if (c.keys.back().code != 13) c.keys.push_back(enter);
        // Only the tenth entry is below 2, so the new name always becomes the last record, and the
        // check can compare the end of the file.
        Check check(front::highsText(front::tableOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 1})), 2);
        pushKeys(c.keys);
        EXPECT_EQ(check.run(), -1) << c.what;
        std::string file = check.file();
        std::string tenth = "2,\"" + c.stored + "\"\r\n";
        // Stops before the subtraction below, which would wrap round to a huge position if the
        // file were shorter than the record.
        ASSERT_GE(file.size(), tenth.size()) << c.what;
        EXPECT_EQ(file.substr(file.size() - tenth.size()), tenth) << c.what;
        if (!c.field.empty()) {
            EXPECT_EQ(at(row(2), 18, 12), c.field) << c.what;
        }
    }
}

// The arrow key stores "A", a zero character, "K" and "B". The zero is written to the file, but
// the reader skips it, so the name comes back one character shorter.
TEST(CheckHighScore, ZeroCharacterOfANameIsDroppedWhenReadAgain) {
    Check c(front::highsText(front::tableOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 1})), 2);
    pushKeys(typed("A"));
    pushKeys({leftArrow, {'B', 0}, enter});
    ASSERT_EQ(c.run(), -1);
    zax::HighScoreTable t{};
    c.session.run([&] { zax::readHighScores(t); });
    EXPECT_EQ(t[9].name, "AKB");
}

// Zero wins do not enter a table whose smallest entry is 1, so any change in the file comes from
// the rewrite alone: blanks before fields vanish and names gain quotes.
TEST(CheckHighScore, HandMadeFileIsWrittenBackQuoted) {
    std::string handMade = "  10, ANN\r\n";
    for (int i = 9; i >= 1; --i)
        handMade += " " + std::to_string(i) + ",  PLAYER" + std::to_string(i) + "\r\n";
    Check c(handMade, 0);
    EXPECT_EQ(c.run(), -1);
    std::string expected = "10,\"ANN\"\r\n";
    for (int i = 9; i >= 1; --i)
        expected += std::to_string(i) + ",\"PLAYER" + std::to_string(i) + "\"\r\n";
    EXPECT_EQ(c.file(), expected);
}

// The new table goes to a temporary file first; an interruption before it
// replaces HIGHS.DAT leaves the old table whole, and the next rewrite works.
TEST(CheckHighScore, InterruptedRewriteLeavesTheOldTable) {
    // A type of its own, so that EXPECT_THROW matches nothing else. Session::run catches only
    // ProgramExit and lets this one through.
    struct Interrupted {};
    struct Hook {
        Hook() {
            zax::highScoreReplaceHook = [] { throw Interrupted{}; };
        }
        // The hook is global, so it is cleared on leaving the scope, also when an exception does
        // so; otherwise the second rewrite would be interrupted too.
        ~Hook() { zax::highScoreReplaceHook = nullptr; }
    };
    std::string old = front::highsText(front::tableOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 1}));
    Check c(old, 5);
    pushKeys(typed("NEW"));
    pushKeys({enter});
    {
        Hook hook;
        EXPECT_THROW(c.run(), Interrupted);
    }
    // The name was already accepted and the new table written out, as the temporary file shows,
    // yet HIGHS.DAT has not changed by a byte.
    EXPECT_EQ(c.file(), old);
    ASSERT_TRUE(leftTemporaryFile(c.g.dir));
    std::string left = temporaryFile(c.g.dir);
    EXPECT_NE(c.g.dir.read(temporaryFile(c.g.dir)).find("5,\"NEW\""), std::string::npos);

    // The first run used up its keys. The second reads the old table again, so 5 once more beats
    // the tenth entry and a name is asked for.
    pushKeys(typed("AGAIN"));
    pushKeys({enter});
    EXPECT_EQ(c.run(), -1);
    // The record 5,"AGAIN" with its line end is 11 characters long. It replaces P10, whose name
    // must be gone.
    EXPECT_EQ(c.file().substr(c.file().size() - 11), "5,\"AGAIN\"\r\n");
    EXPECT_EQ(c.file().find("\"P10\""), std::string::npos);
    // The interrupted rewrite's file stays (it may be someone else's now);
    // the second rewrite left none of its own.
    EXPECT_EQ(temporaryFile(c.g.dir), left);
}

// The file can still be read, so the failure comes only at the rewrite. Zero wins stay below the
// fixture's smallest entry of 1, so no name prompt gets in the way.
TEST(CheckHighScore, TableThatCannotBeWrittenReachesTheFatalScreen) {
    std::string old = front::fixtureHighs();
    GameDir g;
    std::filesystem::permissions(g.dir.path / "HIGHS.DAT", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
    // The state is taken while the fatal screen waits, and the key a second later lets the program
    // end. Without that key nothing would dismiss the screen.
    Session s(g.dir, "at 1 state " + (g.dir.path / "fatal.txt").string() + "\nat 2 key space\n");
    zax::campaign.wins1 = 0;
    EXPECT_EQ(s.run([] { zax::checkHighScore(); }), 1);
    EXPECT_EQ(g.dir.read("HIGHS.DAT"), old);
    auto fatal = front::state(g.dir, "fatal.txt");
    // The session started in graphics mode, so the fatal screen must have switched back to text.
    EXPECT_EQ(fatal["mode"], "text");
    EXPECT_EQ(fatal["row 01"].substr(0, 66), fatalFirstLine(75));
}

// --- Failures of the file ----------------------------------------------------

struct FileFailure {
    // Names the operation in failure messages, since both cases run the same checks.
    const char* what;
    void (*operation)();
};

// Two screens follow each other: the box is recorded at 1 second and dismissed at 1.5, then the
// fatal screen is recorded at 2 and dismissed at 2.5. Both the check and the display of the table
// must take this path.
TEST(HighScoreFile, MissingFileShowsTheBoxThenEndsOnReadFailure) {
    FileFailure cases[] = {{"checkHighScore", zax::checkHighScore},
                           {"showHighScores", zax::showHighScores}};
    for (const auto& c : cases) {
        GameDir g;
        std::filesystem::remove(g.dir.path / "HIGHS.DAT");
        std::string box = (g.dir.path / "box.txt").string();
        std::string fatal = (g.dir.path / "fatal.txt").string();
        Session s(g.dir, "at 1 state " + box + "\nat 1.5 key space\nat 2 state " + fatal +
                             "\nat 2.5 key space\n");
        EXPECT_EQ(s.run(c.operation), 1) << c.what;
        auto boxState = fixture::readState(box);
        EXPECT_EQ(at(boxState["row 14"], 4, 25), "That file does not exist!") << c.what;
        EXPECT_EQ(boxState["fileFound"], "false") << c.what;
        auto fatalState = fixture::readState(fatal);
        EXPECT_EQ(fatalState["mode"], "text") << c.what;
        EXPECT_EQ(fatalState["row 01"].substr(0, 66), fatalFirstLine(52)) << c.what;
        // The failed read must not leave a new, empty table behind.
        EXPECT_FALSE(g.dir.exists("HIGHS.DAT")) << c.what;
    }
}

// Nine good records are not enough: asking for the tenth runs past the end and stops with code 62,
// unlike the 52 of a missing file.
TEST(HighScoreFile, FewerThanTenRecordsEndOnReadPastTheEnd) {
    GameDir g;
    g.dir.write("HIGHS.DAT", front::highsText(front::tableOf({9, 8, 7, 6, 5, 4, 3, 2, 1})));
    std::string fatal = (g.dir.path / "fatal.txt").string();
    Session s(g.dir, "at 1 state " + fatal + "\nat 1.5 key space\n");
    int status = s.run([] { zax::showHighScores(); });
    EXPECT_EQ(status, 1);
    auto fatalState = fixture::readState(fatal);
    EXPECT_EQ(fatalState["row 01"].substr(0, 66), fatalFirstLine(62));
}

// --- showHighScores ----------------------------------------------------------

TEST(ShowHighScores, ListsNamesAndRightAlignedWins) {
    GameDir g;
    // Covers the widths that could upset the columns: a ten-letter name, an empty one, a
    // three-digit number and a negative one.
    front::Table t = {{120, "MAXIMILIAN"},
                      {9, "ANN"},
                      {8, ""},
                      {7, "D"},
                      {6, "E"},
                      {5, "F"},
                      {4, "G"},
                      {3, "H"},
                      {2, "I"},
                      {-3, "NEG"}};
    g.dir.write("HIGHS.DAT", front::highsText(t));
    Session s(g.dir, "at 1 key space\n");
    // A colour that the table does not use, so the 4 of its text and the 15 left afterwards must
    // come from showHighScores itself.
    zax::setTextColour(32);
    EXPECT_EQ(s.run([] { zax::showHighScores(); }), -1);
    EXPECT_GE(s.host.time, 1.0); // it waited for the key
    EXPECT_EQ(at(row(7), 11, 4), "NAME");
    EXPECT_EQ(at(row(7), 26, 4), "WINS");
    // Place n stands on row 9 + n. Names start at column 11 and the wins end at column 29, so the
    // 19 characters span a full entry: 10 for the name, 6 blanks and 3 digits.
    EXPECT_EQ(at(row(10), 11, 19), "MAXIMILIAN      120");
    EXPECT_EQ(at(row(11), 11, 19), "ANN               9");
    // The empty name is not compared; only the five-column number field from column 25 is, which
    // shows that the wins keep their position without a name.
    EXPECT_EQ(at(row(12), 25, 5), "    8");
    EXPECT_EQ(at(row(19), 11, 19), "NEG              -3");
    EXPECT_EQ(front::cellColour(7, 11), 4);
    EXPECT_EQ(front::cellColour(10, 11), 4);
    EXPECT_EQ(zax::screen.textColour, 15);
    EXPECT_EQ(g.dir.read("HIGHS.DAT"), front::highsText(t)); // only read
}

} // namespace front_highscores_test
