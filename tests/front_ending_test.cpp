// The ends of things: a won campaign level, the area screens, the completed
// campaign with its credits and high score check, and the thank-you screen.
// The flow is driven in-process from a prepared GameState.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/keyboard.h"
#include "base/random.h"
#include "base/rounding.h"
#include "front/credits.h"
#include "front/ending.h"
#include "front_fixture.h"
#include "video/palette.h"

namespace front_ending_test {

using front::at;
using front::row;
using front::Session;

// Strips blanks from both ends; a text of nothing but blanks gives an empty string, which the
// tests use to check for cleared rows.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A game directory and a session on it, with the global state set as if a level had just been won.
// Call script before winLevel, because the run uses the keys and states that were set by then. The
// results are then read from the globals and from the state files in dir.
struct Campaign {
    // The comma writes the game files before the session is constructed on the directory.
    Campaign() : session((fixture::writeGameFiles(dir), dir), "") {}
    // The keys and states of the run; names in NAME.txt form are files of dir.
    void script(const std::string& text) { session.host.script = Session::parse(text); }
    // A campaign game just won on `level`, after `wins` won levels before it.
    int winLevel(int level, int wins) {
        // A 4 to 2 win. finishGame itself counts it, so the wins afterwards are one more than
        // `wins`.
        zax::program.gameMode = zax::GameMode::campaign;
        zax::campaign.level = level;
        zax::game.levelName = "level" + std::to_string(level);
        zax::game.points1 = 4;
        zax::game.points2 = 2;
        zax::campaign.wins1 = wins;
        zax::setTextColour(15);
        // The tests expect -1 where finishGame comes back, and 1 where the fatal screen has ended
        // the program.
        return session.run([] { zax::finishGame(); });
    }
    std::string statePath(const std::string& name) const { return (dir.path / name).string(); }
    // Must stay declared before session: members are constructed in this order, so the directory
    // exists when the session's initializer fills it, and it is removed only after the session is
    // gone.
    fixture::TempDir dir;
    Session session;
};

TEST(CampaignAdvance, WonLevelLoadsTheNextWithoutAKey) {
    Campaign c;
    // Wall style 2, unlike the 1 of level1, so that the style shows which level was loaded.
    c.dir.write("level2.zxb", fixture::levelText(2, {}));
    std::string advancing = c.statePath("advancing.txt");
    c.script("at 1 state " + advancing + "\n");
    EXPECT_EQ(c.winLevel(1, 0), -1);
    auto s = fixture::readState(advancing);
    EXPECT_EQ(at(s["row 14"], 8, 26), "Advancing to next level...");
    EXPECT_EQ(s["textColour"], "1");
    EXPECT_EQ(zax::campaign.level, 2);
    EXPECT_EQ(zax::campaign.wins1, 1);
    EXPECT_EQ(zax::game.levelName, "level2");
    EXPECT_EQ(zax::game.wallStyle, 2);
    EXPECT_EQ(zax::program.gameMode, zax::GameMode::campaign);
    EXPECT_GT(c.session.host.time, 3.0); // the 3-unit pause
    // No key is in the script, so an end soon after the pause shows that nothing waited for one.
    EXPECT_LT(c.session.host.time, 3.5);
}

TEST(CampaignAdvance, MissingNextLevelShowsTheBoxThenTheFatalScreen) {
    // No level2.zxb is written, so loading it fails. The first key closes the box, the second the
    // fatal screen.
    Campaign c;
    c.script("at 4 state " + c.statePath("box.txt") + "\nat 4.5 key space\nat 5 state " +
             c.statePath("fatal.txt") + "\nat 5.5 key space\n");
    EXPECT_EQ(c.winLevel(1, 0), 1);
    EXPECT_EQ(at(fixture::readState(c.statePath("box.txt"))["row 14"], 4, 25),
              "That file does not exist!");
    auto fatal = fixture::readState(c.statePath("fatal.txt"));
    EXPECT_EQ(fatal["mode"], "text");
    EXPECT_NE(fatal["row 01"].find("The error code was: 52 "), std::string::npos);
}

// Colour 3 is the test end picture's; the stars are 7 and 8.
void expectStarsAroundTheEndPicture() {
    // Counts the stars outside the 40 by 40 picture at (93, 20), where each pixel must be the
    // picture's own. Other colours outside it, such as the text, are passed over.
    int stars = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int p = zax::getPixel(x, y);
            bool inPicture = x >= 93 && x < 133 && y >= 20 && y < 60;
            if (inPicture) {
                ASSERT_EQ(p, 3) << x << "," << y;
            } else if (p == 7 || p == 8) {
                ++stars;
            }
        }
    // 200 stars are drawn, but some fall on each other or where the picture is. It covers 1600 of
    // 64000 pixels, which hides about 5, so 150 leaves ample room.
    EXPECT_GT(stars, 150);
    EXPECT_LE(stars, 200);
}

TEST(AreaBeatenScreen, AfterTheLastLevelOfAnArea) {
    // An area is 15 levels. The end of the third, level 45, completes the campaign and has its own
    // test.
    struct Case {
        int wonLevel, area;
    } cases[] = {{15, 1}, {30, 2}};
    for (const auto& k : cases) {
        Campaign c;
        std::string next = "level" + std::to_string(k.wonLevel + 1);
        c.dir.write(next + ".zxb", fixture::levelText(3, {}));
        // The state is taken after the 3-unit advance pause and before the key, while the area
        // screen is waiting.
        c.script("at 3.6 state " + c.statePath("area.txt") + "\nat 4 key space\n");
        EXPECT_EQ(c.winLevel(k.wonLevel, 7), -1) << k.area;
        auto s = fixture::readState(c.statePath("area.txt"));
        EXPECT_EQ(at(s["row 15"], 13, 16), "Congratulations!") << k.area;
        EXPECT_EQ(at(s["row 17"], 10, 23), "You have beaten area " + std::to_string(k.area) + " ")
            << k.area;
        EXPECT_EQ(s["textColour"], "4");
        // The area screen waited for the key before the next level was loaded.
        EXPECT_EQ(s["wallStyle"], "0");
        EXPECT_GE(c.session.host.time, 4.0);
        EXPECT_EQ(zax::game.levelName, next);
        EXPECT_EQ(zax::game.wallStyle, 3);
        EXPECT_EQ(zax::campaign.level, k.wonLevel + 1);
        EXPECT_EQ(zax::campaign.wins1, 8);
        EXPECT_EQ(zax::program.gameMode, zax::GameMode::campaign);
        expectStarsAroundTheEndPicture();
        EXPECT_EQ(front::cellColour(15, 13), 4);
    }
}

TEST(AreaBeatenScreen, KeyDuringTheAdvancePauseEndsItAtOnce) {
    Campaign c;
    // The only key of the script. The run is over before 3.5, so the area screen did not wait for
    // another, unlike in the test above, where it stayed until the key at 4.
    c.script("at 1 key space\n");
    c.dir.write("level16.zxb", fixture::levelText(1, {}));
    EXPECT_EQ(c.winLevel(15, 0), -1);
    EXPECT_LT(c.session.host.time, 3.5);
    EXPECT_EQ(zax::game.levelName, "level16");
}

TEST(CampaignCompleted, Level45GivesArea3TheCreditsAndTheHighScoreCheck) {
    Campaign c;
    std::string script =
        "at 4 key space\nat 4.5 state " + c.statePath("completed.txt") + "\nat 5 key space\n";
    // A state every 0.1 from 5.0 to 30.0, enough to catch each card as it passes. Number 50 is at
    // 5.0 + 5.0 = 10, the time of the stray key.
    for (int i = 0; i <= 250; ++i) {
        script += "at " + std::to_string(5.0 + 0.1 * i) + " state " +
                  c.statePath("credits" + std::to_string(i) + ".txt") + "\n";
        if (i == 50) script += "at 10 key x\n"; // typed during the credits
    }
    // The key at 31 ends THE END; the prompt is caught half a unit later and then answered.
    script += "at 31 key space\nat 31.5 state " + c.statePath("prompt.txt") +
              "\nat 32 type CHAMP\nat 32.2 key enter\n";
    c.script(script);
    // The 44 wins become 45, which is the result entered in the table below.
    EXPECT_EQ(c.winLevel(45, 44), -1);

    auto done = fixture::readState(c.statePath("completed.txt"));
    EXPECT_EQ(at(done["row 02"], 13, 16), "Congratulations!");
    EXPECT_EQ(at(done["row 04"], 5, 30), "You have completed the main   ");
    EXPECT_EQ(at(done["row 05"], 5, 30), "levels of Zaxball! Thank you  ");
    EXPECT_EQ(at(done["row 06"], 5, 30), "for playing...                ");
    EXPECT_EQ(done["textColour"], "1");
    // The level number has gone past the last one while this screen is shown.
    EXPECT_EQ(done["level"], "46");

    // The cards in order, each written where it belongs, then THE END, which
    // a key typed during the credits does not skip.
    std::vector<std::string> seen;
    for (int i = 0; i <= 250; ++i) {
        auto s = fixture::readState(c.statePath("credits" + std::to_string(i) + ".txt"));
        // The first states may still show the screen before the credits.
        if (s["row 02"].find("Congratulations!") != std::string::npos) continue;
        // Three rows joined by bars: "Programmer||name" has an empty middle row, and "|THE END|"
        // has text in that row alone.
        std::string card = trim(s["row 12"]) + "|" + trim(s["row 13"]) + "|" + trim(s["row 14"]);
        // A card stands through several states and is noted once. A blank screen between two cards
        // would be noted as "||" and fail the comparison.
        if (seen.empty() || seen.back() != card) seen.push_back(card);
        if (i == 250) {
            EXPECT_EQ(card, "|THE END|");
        }
    }
    std::string author(zax::credits::authorName);
    std::vector<std::string> expected = {"Programmer||" + author, "Graphics||" + author,
                                         "Sound||" + author};
    // Names come from the credits' own list, so a new one needs no change here as long as THE END
    // is still reached by 30.0, the last state.
    for (auto name : zax::credits::contributorNames)
        expected.push_back("Special Thanks||" + std::string(name));
    expected.push_back("|THE END|");
    EXPECT_EQ(seen, expected);
    auto card1 = fixture::readState(c.statePath("credits10.txt"));
    EXPECT_EQ(at(card1["row 12"], 16, 10), "Programmer");
    EXPECT_EQ(at(card1["row 14"], 16, author.size()), author);
    auto end = fixture::readState(c.statePath("credits250.txt"));
    EXPECT_EQ(at(end["row 13"], 17, 7), "THE END");

    auto prompt = fixture::readState(c.statePath("prompt.txt"));
    EXPECT_EQ(prompt["row 01"].substr(0, 38), "Congratulations! You got a high score!");
    EXPECT_EQ(prompt["textColour"], "1");
    // The new line takes 12 characters and the former best 14, together the 26 compared: 45 has
    // gone in above 10.
    EXPECT_EQ(c.dir.read("HIGHS.DAT").substr(0, 26), "45,\"CHAMP\"\r\n10,\"PLAYER0\"\r\n");
    EXPECT_EQ(zax::campaign.level, 1);
    EXPECT_EQ(zax::campaign.wins1, 0);
    EXPECT_EQ(zax::campaign.wins2, 0);
    EXPECT_EQ(zax::program.gameMode, zax::GameMode::twoPlayers);
    // No level 46 was looked for.
    EXPECT_EQ(zax::game.levelName, "level45");
}

TEST(CampaignCompleted, ResultWithoutAPlaceStillClearsAndRewritesTheTable) {
    Campaign c;
    // One key for the completed screen and one for THE END. No name is typed, as no prompt may
    // appear.
    c.script("at 1 key space\nat 30 key space\n");
    std::string handMade;
    // A blank after the comma and no quotes, as in a table edited by hand. The game writes
    // 10,"N10" instead, so the changed form shows that the file was rewritten though no entry was
    // added.
    for (int i = 10; i >= 1; --i)
        handMade += std::to_string(i) + ", N" + std::to_string(i) + "\r\n";
    c.dir.write("HIGHS.DAT", handMade);
    // Below the lowest entry, which is 1.
    zax::campaign.wins1 = 0;
    zax::campaign.level = 46;
    EXPECT_EQ(c.session.run([] { zax::campaignCompletedScreen(); }), -1);
    EXPECT_GE(c.session.host.time, 30.0);
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(trim(row(r)), "") << r;
    std::string written;
    for (int i = 10; i >= 1; --i)
        written += std::to_string(i) + ",\"N" + std::to_string(i) + "\"\r\n";
    EXPECT_EQ(c.dir.read("HIGHS.DAT"), written);
    EXPECT_EQ(zax::campaign.level, 1);
    EXPECT_EQ(zax::program.gameMode, zax::GameMode::twoPlayers);
}

TEST(ScatterStars, DrawsYThenXThenColourForEachOf200) {
    fixture::TempDir dir;
    fixture::writeGameFiles(dir);
    Session s(dir, "");
    zax::clearScreen();
    zax::seedRandom(42);
    // The picture worked out beforehand with the same numbers. With y and x drawn the other way
    // round, the same seed would put the stars elsewhere; where two fall on one pixel, the later
    // one counts in both.
    std::vector<std::uint8_t> expected(64000, 0);
    for (int n = 0; n < 200; ++n) {
        // A fraction below 1 gives y from 0 to 199, x from 0 to 319 and colour 7 or 8.
        int y = zax::floorValue(zax::randomFraction() * 200);
        int x = zax::floorValue(zax::randomFraction() * 320);
        int colour = zax::floorValue(zax::randomFraction() * 2) + 7;
        expected[y * 320 + x] = static_cast<std::uint8_t>(colour);
    }
    // The 601st number after the seed, since 200 stars take three each. It comes next after
    // scatterStars only if that drew just as many.
    double next = zax::randomFraction();
    zax::seedRandom(42);
    zax::scatterStars();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), zax::screen.frameBuffer.begin()));
    EXPECT_EQ(zax::randomFraction(), next); // exactly 600 numbers drawn
}

TEST(ThanksScreen, FollowsTheMenuCursorAndRestoresThePalette) {
    fixture::TempDir dir;
    fixture::writeGameFiles(dir);
    Session s(dir, "at 5 key space\n");
    zax::showPicture("PREVIEW6.FSI");
    // Taken after the picture is shown, to compare with the palette once the screen has ended.
    auto palette = zax::screen.palette;
    zax::setTextColour(32);
    // The text starts at the cursor's row, so its four lines are expected in rows 21 to 24.
    zax::setCursor(21, 1);
    ASSERT_TRUE(zax::pushKey({'x', 0})); // typed before the screen: discarded
    EXPECT_EQ(s.run([] { zax::thanksScreen(); }), -1);
    // If the x typed earlier had been kept, it would have ended the screen before the key at 5.
    EXPECT_GE(s.host.time, 5.0);
    EXPECT_EQ(row(21).substr(0, 27), "Thanks for playing Zaxball!");
    EXPECT_EQ(trim(row(22)), zax::credits::thanksLine1);
    EXPECT_EQ(trim(row(23)), zax::credits::thanksLine2);
    EXPECT_EQ(row(24).substr(0, 16), "Press any key...");
    EXPECT_EQ(front::cellColour(21, 1), 1);
    EXPECT_EQ(front::cellColour(22, 1), 4);
    EXPECT_EQ(front::cellColour(23, 1), 4);
    EXPECT_EQ(front::cellColour(24, 1), 4);
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(trim(row(r)), "") << r;
    EXPECT_EQ(zax::screen.palette, palette);
}

} // namespace front_ending_test
