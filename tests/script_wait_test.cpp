// Scripts that wait for a screen: the text found ends the wait at the moment
// it showed and moves no clock, so that a run with waits is the run with the
// times they ended at; text that never shows ends the run with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "host/script.h"
#include "program_run.h"

namespace script_wait_test {

struct ParseCase {
    const char* text;
    const char* error; // "" when valid
};

TEST(ScriptWait, ParsedWithItsTimesCountingFromTheWait) {
    const ParseCase cases[] = {
        {"at 0 waitfor Press any key\nafter 0.5 key space\n", ""},
        {"at 0 waitfor\n", "line 1: waitfor needs text"},
        {"at 0 waitfor   \n", "line 1: waitfor needs text"},
        // The wait ends no sooner than it starts: an earlier time is refused.
        {"at 5 waitfor X\nat 4 key a\n", "line 2: time goes backwards"},
        {"at 5 waitfor X\nafter 1 key a\nat 5.5 key b\n", "line 3: time goes backwards"},
        {"at 5 waitfor X\nat 5 key a\n", ""},
        {"at 6e5 waitfor X\nafter 6e5 quit\n",
         "line 2: the time lies more than 1000000 seconds after the start"},
    };
    for (const auto& c : cases) {
        std::string error;
        zax::parseScript(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    zax::Script s = zax::parseScript(
        "at 1 key a\nafter 1 waitfor Press any key # a comment\nafter 0.5 type ab\nat 9 quit\n",
        error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(s.actions.size(), 5u);
    EXPECT_EQ(s.actions[1].kind, zax::ScriptAction::Kind::waitFor);
    EXPECT_EQ(s.actions[1].path, "Press any key");
    EXPECT_EQ(s.actions[1].time, 2.0);
    EXPECT_FALSE(s.actions[1].sinceWait);
    EXPECT_EQ(s.actions[1].line, 2);
    for (int i : {2, 3}) {
        EXPECT_TRUE(s.actions[i].sinceWait);
        EXPECT_EQ(s.actions[i].time, 0.5);
    }
    EXPECT_FALSE(s.actions[4].sinceWait) << "an at time counts from the start again";
    EXPECT_EQ(s.actions[4].time, 9.0);
}

class ScriptWaitRun : public ::testing::Test {
  protected:
    void SetUp() override { fixture::writeGameFiles(dir); }
    std::string file(const std::string& name) const { return (dir.path / name).string(); }
    // The program run as a player would: status and standard error.
    program::Run play(const std::string& script, const std::vector<std::string>& more = {}) {
        dir.write("run.script", script);
        std::vector<std::string> argv = {
            ZAX_GAME_EXE,      "--headless", "--seed",           "1",           "--dir",
            dir.path.string(), "--script",   file("run.script"), "--end-state", file("end.txt")};
        argv.insert(argv.end(), more.begin(), more.end());
        return program::run(argv);
    }
    std::map<std::string, std::string> state(const std::string& name) const {
        return fixture::readState(dir.path / name);
    }
    fixture::TempDir dir;
};

// Each wait ends when its text is drawn, among the states taken around it,
// and moves no clock: with the keys at the same times, the run with waits
// takes the same frames and key reads as the run without, and records the
// same demo.
TEST_F(ScriptWaitRun, AWaitChangesNothingInTheRun) {
    const std::string keys =
        "at 4 key space\nat 4.5 key 4\nat 5 state " + file("table.txt") + "\nafter 0 quit\n";
    auto timed = play(keys, {"--record", file("timed.demo")});
    ASSERT_EQ(timed.status, 0) << timed.err;
    auto timedTable = state("table.txt"), timedEnd = state("end.txt");

    auto waited = play("at 0.5 state " + file("before.txt") +
                           "\nafter 0 waitfor Press any key\n"
                           "after 0 state " +
                           file("title.txt") +
                           "\nat 4 key space\n"
                           "after 0 waitfor CHOOSE AN OPTION\n"
                           "after 0 state " +
                           file("menu.txt") + "\n" + keys.substr(keys.find("at 4.5")),
                       {"--record", file("waited.demo")});
    ASSERT_EQ(waited.status, 0) << waited.err;
    auto before = state("before.txt"), title = state("title.txt"), menu = state("menu.txt");
    EXPECT_EQ(before["row 14"].find("Press any key"), std::string::npos);
    EXPECT_EQ(title["row 14"].substr(12, 15), "Press any key..");
    EXPECT_EQ(menu["row 20"].substr(7, 26), "CHOOSE AN OPTION [ 1 - 6 ]");
    EXPECT_GT(std::stod(title["time"]), 0.5);
    EXPECT_LT(std::stod(title["time"]), 4.0);
    EXPECT_GT(std::stod(menu["time"]), 4.0);
    EXPECT_LT(std::stod(menu["time"]), 4.5);
    EXPECT_EQ(state("table.txt"), timedTable);
    EXPECT_EQ(state("end.txt"), timedEnd);
    EXPECT_EQ(dir.read("waited.demo"), dir.read("timed.demo"));

    // Keys given as soon as the screens show reach the same screen.
    auto soon = play("at 0 waitfor Press any key\nafter 0 key space\n"
                     "after 0 waitfor CHOOSE AN OPTION\nafter 0 key 4\nafter 0.5 state " +
                     file("soon.txt") + "\n");
    ASSERT_EQ(soon.status, 0) << soon.err;
    auto soonTable = state("soon.txt");
    for (int r = 1; r <= 25; ++r) {
        char key[16];
        std::snprintf(key, sizeof key, "row %02d", r);
        EXPECT_EQ(soonTable[key], timedTable[key]) << key;
    }
    EXPECT_LT(std::stod(soonTable["time"]), std::stod(timedTable["time"]));
}

TEST_F(ScriptWaitRun, TextThatNeverShowsEndsTheRunWithAMessage) {
    auto run = play("at 1 state " + file("s.txt") + "\nafter 0 waitfor NO SUCH TEXT\n" +
                    "after 0 key space\nafter 0 state " + file("never.txt") + "\n");
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("run.script: line 2: \"NO SUCH TEXT\" did not show in 120 virtual "
                           "seconds"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(file("s.txt")));
    EXPECT_FALSE(std::filesystem::exists(file("never.txt")));
    // It ends where it gave up, at the title still waiting for its key.
    auto end = state("end.txt");
    EXPECT_EQ(end["time"], "121.000000");
    EXPECT_EQ(end["row 14"].substr(12, 15), "Press any key..");
}

TEST_F(ScriptWaitRun, AProgramThatEndsFirstKeepsItsStatusAndSaysSo) {
    std::filesystem::remove(dir.path / "SETTINGS.CFG");
    auto run = play("at 0.5 key space\nafter 0 waitfor Press any key\n");
    EXPECT_EQ(run.status, 1) << "the run SETUP screen's own status";
    EXPECT_NE(run.err.find("line 2: the program ended before \"Press any key\" showed"),
              std::string::npos)
        << run.err;
}

TEST_F(ScriptWaitRun, AnAbsoluteTimeThatHasPassedByTheWaitsEndFails) {
    auto run = play("at 0 waitfor Press any key\nat 1 key space\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("line 2: its time had passed when the wait above ended (at "),
              std::string::npos)
        << run.err;
}

} // namespace script_wait_test
