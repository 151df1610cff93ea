// Play agrees with the rally check: every campaign level played headless by
// the level tool, with the game's own ball, paddles and computer opponent.
// No serve and no way from one paddle to the other may last longer in play
// than the check found possible, and with nobody at player 1's paddle every
// rally ends within the serve and one way across; nor does a player who
// leaves the paddle where it stands at the serve see a rally go on for ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "content_tools.h"

namespace campaign_play_test {

namespace fs = std::filesystem;
using content::quoted;
using content::runTool;

const fs::path gameDir = ZAX_GAME_DIR;

// The number after `key` in the tool's output, or -1.
int numberAfter(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + "(-?[0-9]+)"))) return -1;
    return std::stoi(m[1]);
}

class CampaignPlay : public ::testing::TestWithParam<int> {
  protected:
    std::string file() const {
        return quoted((gameDir / ("level" + std::to_string(GetParam()) + ".zxb")).string());
    }
    std::string rate(const std::string& extra) const {
        auto run =
            runTool("zaxball-level", "rate --json --serves 6 --seed " + std::to_string(GetParam()) +
                                         " " + extra + " " + file());
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    }
};

TEST_P(CampaignPlay, RalliesKeepWithinTheCheckedTimes) {
    auto check = runTool("zaxball-level", "check --sides --limit 1000 " + file());
    ASSERT_EQ(check.status, 0) << check.output;
    int longest = numberAfter(check.output, "longest side to side ");
    int serve = numberAfter(check.output, "; serve ");
    ASSERT_GT(longest, 0) << check.output;
    ASSERT_GT(serve, 0) << check.output;

    // Player 1 as a person, late on the ball: many ways across, both directions.
    std::string played = rate("");
    EXPECT_LE(numberAfter(played, "\"longestServeFrames\": "), serve) << played;
    EXPECT_LE(numberAfter(played, "\"longestSideToSideFrames\": "), longest) << played;

    // Nobody at paddle 1: the computer's returns alone must bring every ball
    // down. Beyond the serve and one way across, a rally has the frames the
    // ball spends in the computer's row when the paddle meets it with an
    // edge (up to 10) and the fall from paddle 1's face to the edge (9).
    std::string alone = rate("--no-player");
    EXPECT_EQ(numberAfter(alone, "\"points2\": ") + numberAfter(alone, "\"points1\": "), 6)
        << alone;
    EXPECT_LE(numberAfter(alone, "\"longestRallyFrames\": "), serve + longest + 10 + 9) << alone;

    // Player 1 idle: its paddle may return the ball, but not for ever.
    std::string idle = rate("--idle");
    EXPECT_EQ(numberAfter(idle, "\"unfinished\": "), 0) << idle;
}

INSTANTIATE_TEST_SUITE_P(Levels, CampaignPlay, ::testing::Range(1, 46),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

} // namespace campaign_play_test
