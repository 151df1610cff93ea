// Whole games against the computer through the real program: a player of
// the test's own, who sees the game a quarter of a second late and steers
// towards where the ball would be had it gone on as it was going then,
// plays single games (--play-level, as the editor's test play starts them)
// on the levels where such a player once kept a rally going for ever with
// the computer and on a sample of the others. Every game must end within
// ten minutes of game time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <string>

#include "player_pipe_fixture.h"

namespace campaign_games_test {

constexpr int reactionFrames = 18;     // a quarter of a second at 70 frames a second
constexpr long gameFrameLimit = 42000; // ten minutes of game time, a little under

// The paddle's and the ball's middles, as the computer measures its own.
constexpr int ballMiddle = 4;
constexpr int paddleMiddle = 9;

struct Seen {
    long frame;
    int ballX;
};

// Steers paddle 1 towards where the ball would be now had it gone on as it
// was going `reactionFrames` ago: it sees the game that late, and leads
// the ball as a player does, so a bounce since then fools it. A new rally
// is seen only once that long has passed since its serve; until then the
// paddle stays as the serve left it.
class FollowingPlayer {
  public:
    std::string answer(const piped::View& view) {
        long frame = view.number("frame");
        int points = static_cast<int>(view.number("points1") + view.number("points2"));
        if (points != lastPoints) seen.clear();
        lastPoints = points;
        seen.push_back({frame, static_cast<int>(view.number("ballX"))});
        // The two latest looks at least `reactionFrames` old.
        while (seen.size() > 2 && seen[2].frame <= frame - reactionFrames)
            seen.pop_front();
        if (seen.size() < 2 || seen[1].frame > frame - reactionFrames) return "none";
        const Seen &before = seen[0], &then = seen[1];
        long apart = std::max(then.frame - before.frame, 1L);
        double pace = static_cast<double>(then.ballX - before.ballX) / static_cast<double>(apart);
        double target = then.ballX + ballMiddle + pace * static_cast<double>(frame - then.frame);
        double middle = static_cast<double>(view.number("paddle1X") + paddleMiddle +
                                            view.number("paddle1Size") / 2);
        double slack = static_cast<double>(view.number("paddle1Speed"));
        std::string want = middle < target - slack ? "r" : middle > target + slack ? "l" : "s";
        if (want == view.text("paddle1Cmd")) return "none";
        return want == "r" ? "d" : want == "l" ? "a" : "s";
    }

  private:
    std::deque<Seen> seen;
    int lastPoints = -1;
};

struct GameEnd {
    bool ended = false; // the final score showed within the limit
    long frames = 0;    // from the first key read to the last point
    int points1 = 0, points2 = 0;
    int returns = 0;             // balls player 1 sent back up
    std::set<long> computerSeen; // places of the computer's paddle
    int status = -1;
    std::string problem; // of the run itself, not the game
};

GameEnd playGame(int level, std::uint64_t seed) {
    GameEnd end;
    piped::Game game;
    if (!game.start({"--dir", ZAX_GAME_DIR, "--seed", std::to_string(seed), "--play-level",
                     "level" + std::to_string(level)})) {
        end.problem = "cannot start the game";
        return end;
    }
    FollowingPlayer player;
    long firstFrame = -1;
    std::string lastDir;
    // Every frame of ten minutes, and the reads of the screens around them.
    constexpr long lineLimit = gameFrameLimit + 10000;
    for (long lines = 0;; ++lines) {
        auto text = game.line();
        if (!text) {
            end.problem = game.timedOut ? "the game gave no line for a minute"
                                        : "the game's output ended without its end line";
            break;
        }
        if (text->rfind("end ", 0) == 0) break;
        auto view = piped::parseView(*text);
        if (!view || lines > lineLimit) {
            end.problem = view ? "too many lines" : "a line the test cannot read: " + *text;
            break;
        }
        long frame = view->number("frame");
        if (firstFrame < 0) firstFrame = frame;
        end.points1 = static_cast<int>(view->number("points1"));
        end.points2 = static_cast<int>(view->number("points2"));
        if (view->flag("gameOver")) {
            if (!end.ended)
                game.answer("space"); // away from the final score
            else
                game.answer("none");
            end.ended = true;
            continue;
        }
        end.frames = frame - firstFrame;
        if (end.frames > gameFrameLimit) {
            game.answer("quit");
            continue;
        }
        std::string dir = view->text("ballDir");
        if (lastDir.size() == 2 && lastDir[0] == 'S' && dir[0] == 'N' &&
            view->number("ballY") >= 175)
            ++end.returns;
        lastDir = dir;
        end.computerSeen.insert(view->number("paddle2X"));
        game.answer(player.answer(*view));
    }
    end.status = game.finish();
    if (end.problem.empty() && end.status != 0)
        end.problem = "exit status " + std::to_string(end.status) + ": " + game.err();
    return end;
}

// The player is a player: it returns balls and wins points from the
// computer, whose paddle moves, so that the games below are not won or
// lost by a paddle that stands still.
TEST(FollowingPlayer, ReturnsBallsAndWinsPoints) {
    GameEnd end = playGame(3, 4);
    ASSERT_EQ(end.problem, "");
    EXPECT_TRUE(end.ended);
    EXPECT_GE(end.returns, 10);
    EXPECT_GT(end.points1, 0);
    EXPECT_GT(end.computerSeen.size(), 10u);
}

struct Case {
    int level;
    std::uint64_t seed;
};

// For the test's name in ctest.
void PrintTo(const Case& c, std::ostream* out) {
    *out << "level " << c.level << ", seed " << c.seed;
}

class CampaignGames : public ::testing::TestWithParam<Case> {};

TEST_P(CampaignGames, EndWithinTenMinutes) {
    auto [level, seed] = GetParam();
    GameEnd end = playGame(level, seed);
    std::string which = "level " + std::to_string(level) + ", seed " + std::to_string(seed) +
                        ", score " + std::to_string(end.points1) + ":" +
                        std::to_string(end.points2) + " after " + std::to_string(end.frames) +
                        " frames";
    ASSERT_EQ(end.problem, "") << which;
    EXPECT_GT(end.computerSeen.size(), 10u) << which << ": the computer's paddle hardly moved";
    std::cout << "[ game ] " << which << ", " << end.returns << " returns\n";
    ASSERT_TRUE(end.ended) << which << ": the game did not end within " << gameFrameLimit
                           << " frames (ten minutes of game time)";
    EXPECT_TRUE(end.points1 == 4 || end.points2 == 4) << which << ": ended without 4 points";
}

// The four levels on which a following player kept rallies going for ever
// with the computer, and one level of each area. Without the rule mend for
// rallies past two minutes (play/rally_mend.h), 14/4, 40/14 and 41/8 never
// end with this player.
INSTANTIATE_TEST_SUITE_P(Levels, CampaignGames,
                         ::testing::Values(Case{3, 4}, Case{3, 10}, Case{14, 4}, Case{14, 23},
                                           Case{16, 8}, Case{16, 19}, Case{38, 4}, Case{38, 12},
                                           Case{9, 3}, Case{27, 6}, Case{40, 14}, Case{40, 1},
                                           Case{41, 8}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "level" + std::to_string(info.param.level) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

} // namespace campaign_games_test
