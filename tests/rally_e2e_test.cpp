// The real program, headless, driven by scripts of keys.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

TEST(RallyEndToEnd, TwoPlayerGamePlaysToFinalScore) {
    fixture::TempDir dir;
    fixture::writeGameFiles(dir);
    std::string stateFile = (dir.path / "end.txt").string();
    std::string shot = (dir.path / "end.png").string();
    int status = fixture::runScript(dir, "at 3 key space\n"
                                         "at 200 state " + stateFile + "\n"
                                         "after 0 shot " + shot + "\n"
                                         "after 0 quit\n");
    EXPECT_EQ(status, 0);
    auto state = fixture::readState(stateFile);
    EXPECT_EQ(state["row 01"].substr(0, 11), "Final Score");
    std::cerr << dir.read("end.txt");
}

} // namespace
