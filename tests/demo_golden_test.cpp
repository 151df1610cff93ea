// Demos kept in the repository replay on the test game files to the end state
// they gave when they were recorded: a change to the engine's code that moves
// one pixel, one random draw or one key read shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fixture.h"
#include "host/headless.h"

namespace demo_golden_test {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The state without its `time` line: the virtual clock at the end of a replay
// runs at its own pace, the frame count does not.
std::string withoutTime(const std::string& state) {
    std::istringstream in(state);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("time ", 0) != 0) out += line + '\n';
    return out;
}

TEST(DemoGolden, KeptDemosReplayToTheirRecordedEndState) {
    const std::filesystem::path demos = std::filesystem::path(ZAX_SOURCE_DIR) / "tests" / "demos";
    // A two-player match cut mid-rally after a pause; a campaign game against
    // the computer cut mid-rally; the help pages, the high scores and the quit.
    for (const char* name : {"two_players", "campaign", "menus"}) {
        SCOPED_TRACE(name);
        fixture::TempDir dir;
        fixture::writeGameFiles(dir);
        zax::Options o;
        o.dir = dir.path.string();
        o.headless = true;
        o.play = (demos / (std::string(name) + ".demo")).string();
        o.endState = (dir.path / "end.txt").string();
        ASSERT_EQ(zax::runHeadless(o), 0);
        std::string expected = readFile(demos / (std::string(name) + ".state"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(withoutTime(readFile(dir.path / "end.txt")), expected);
    }
}

} // namespace demo_golden_test
