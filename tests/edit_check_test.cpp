// The editor's live check: the trap check and the rating of the level being
// edited, in a child process, and the trap paths drawn over the arena.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/game_state.h"
#include "base/random.h"
#include "edit_fixture.h"
#include "host/state_report.h"
#include "live_check.h"
#include "play/level.h"
#include "video/images.h"
#include "video/screen.h"
#include "view.h"

namespace edit_check_test {

using namespace zax::edit;

// Steel in both top corners against the side walls: some balls that come
// up along a wall never get past them to the other paddle.
Level cornered() {
    Level l;
    l.wallStyle = 1;
    l.at(0, 0) = l.at(13, 0) = 2;
    return l;
}

// Side walls and nothing else: every ball goes from one side to the other.
Level open() {
    Level l;
    l.wallStyle = 1;
    return l;
}

CheckNews waitFor(BackgroundCheck& check) {
    CheckNews all;
    for (int i = 0; i < 20000 && checkRunning(check); ++i) {
        CheckNews n = pollCheck(check);
        if (n.check) all.check = n.check;
        if (n.rating) all.rating = n.rating;
        all.failed = all.failed || n.failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
}

int trapPixels(const zax::RgbImage& img, int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            n += p[0] == trapColour[0] && p[1] == trapColour[1] && p[2] == trapColour[2];
        }
    return n;
}

using EditCheck = editfix::Engine;

// The check of the cornered field, made once for the tests of one process.
const CheckSummary& corneredCheck() {
    static const CheckSummary s = checkLevel(cornered());
    return s;
}

TEST_F(EditCheck, BlockedCornersAreATrapWithPathsInsideTheField) {
    const CheckSummary& s = corneredCheck();
    ASSERT_TRUE(s.trapped());
    EXPECT_FALSE(s.serveBlocked);
    EXPECT_GT(s.trappedEntries, 0);
    EXPECT_GE(s.trapCount, static_cast<int>(s.traps.size()));
    ASSERT_FALSE(s.traps.empty());
    EXPECT_LE(s.traps.size(), static_cast<std::size_t>(drawnTrapLimit));
    for (const TrapPath& t : s.traps) {
        ASSERT_FALSE(t.points.empty());
        for (auto [x, y] : t.points) {
            EXPECT_TRUE(x >= 20 && x < 300 && y >= 20 && y < 200) << x << "," << y;
        }
    }
    CheckSummary free = checkLevel(open());
    EXPECT_FALSE(free.trapped());
    EXPECT_GT(free.longestFrames, 0);
}

TEST_F(EditCheck, TheCheckLeavesTheEnginesScreenAndGridAsTheyWere) {
    zax::setPixel(5, 5, 77);
    zax::levelGrid.at(3, 3) = 9;
    auto before = zax::screen.frameBuffer;
    Level l = open();
    l.at(4, 1) = l.at(9, 1) = 11;
    checkLevel(l);
    EXPECT_EQ(zax::screen.frameBuffer, before);
    EXPECT_EQ(zax::levelGrid.at(3, 3), 9);
}

// The rating plays rallies with the game's random generator and its own
// seed; the game it runs inside goes on with the numbers it would have had.
TEST_F(EditCheck, TheCheckAndTheRatingLeaveTheWholeEngineStateAsTheyFoundIt) {
    zax::seedRandom(4242);
    zax::randomFraction();
    zax::campaign.level = 17;
    zax::game.ballX = 77;
    zax::game.paddle1Cmd = zax::PaddleCmd::right;
    std::string before = zax::stateReport(0);
    auto random = zax::randomGenerator.state;
    checkLevel(open());
    EXPECT_GT(rateLevel(open()).serves, 0);
    EXPECT_EQ(zax::randomGenerator.state, random);
    EXPECT_EQ(zax::stateReport(0), before);
}

TEST_F(EditCheck, InTheBackgroundTheSameAsOnTheSpotThenARating) {
    BackgroundCheck check;
    startCheck(check, cornered());
    // A newer level stops the check under way: only its result comes.
    startCheck(check, open());
    CheckNews news = waitFor(check);
    EXPECT_FALSE(news.failed);
    ASSERT_TRUE(news.check);
    EXPECT_EQ(*news.check, checkLevel(open()));
    ASSERT_TRUE(news.rating);
    EXPECT_GT(news.rating->serves, 0);
    EXPECT_GE(news.rating->winShare, 0.0);
    EXPECT_LE(news.rating->winShare, 1.0);
    EXPECT_FALSE(checkRunning(check));
    stopCheck(check); // nothing left to stop
}

TEST_F(EditCheck, ReportsRoundTripAndDamagedOnesAreRefused) {
    const CheckSummary& s = corneredCheck();
    std::string text = encodeSummary(s);
    std::size_t used = 0;
    auto back = decodeSummary(text + "rating 1 0.5 2\n", &used);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    EXPECT_EQ(used, text.size());
    RatingSummary r{200, 0.25, 700.5};
    EXPECT_EQ(decodeRating(encodeRating(r)), r);
    for (const std::string& bad :
         {std::string(""), text.substr(0, text.size() / 2), std::string("check x\nend\n"),
          std::string("check 0 0 0 0 0 0 1\nserve \nfrom \nnone 5 1 2\nend\n")})
        EXPECT_FALSE(decodeSummary(bad)) << bad;
    EXPECT_FALSE(decodeRating("rating x"));
}

TEST_F(EditCheck, TrapPathsAreDrawnInTheirColourOverTheArenaOnly) {
    Editor e;
    View v;
    v.name = "test";
    startEditing(e, cornered());
    zax::RgbImage plain = drawEditor(e, v);
    EXPECT_EQ(trapPixels(plain, 0, canvasHeight - 1), 0);
    v.check = corneredCheck();
    zax::RgbImage shown = drawEditor(e, v);
    EXPECT_GT(trapPixels(shown, 20, 199), 10);
    // The status line says it in the same colour.
    EXPECT_GT(trapPixels(shown, statusRows[1], statusRows[1] + 7), 50);
    EXPECT_EQ(checkLine(v).rfind("TRAP:", 0), 0u) << checkLine(v);
    v.check = checkLevel(open());
    EXPECT_EQ(trapPixels(drawEditor(e, v), 0, canvasHeight - 1), 0);
    EXPECT_EQ(checkLine(v).rfind("No trap. Longest ", 0), 0u) << checkLine(v);
}

TEST_F(EditCheck, TheArenaIsTheGamesOwnPicture) {
    // The top 320 x 200 of the editor are the engine's frame buffer as the
    // game draws the level at a serve, through the palette.
    Editor e;
    View v;
    Level l = open();
    l.at(3, 4) = 7;
    startEditing(e, l);
    zax::RgbImage img = drawEditor(e, v);
    drawLevel(l, 1);
    zax::putSprite(149, 190, zax::sprites.paddle1Sprites[0]);
    zax::putSprite(149, 20, zax::sprites.paddle2Sprites[0]);
    zax::putSprite(154, 94, zax::sprites.ballSprite);
    zax::RgbImage game = zax::renderScreen();
    ASSERT_EQ(img.width, game.width);
    EXPECT_TRUE(std::equal(game.rgb.begin(), game.rgb.end(), img.rgb.begin()));
}

} // namespace edit_check_test
