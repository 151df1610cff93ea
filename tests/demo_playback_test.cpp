// Demos: a headless session recorded with a script replays headless, with no
// script, to the same game state and frame buffer; and the demo file format.
#include <gtest/gtest.h>

#include <fstream>

#include "base/host.h"
#include "fixture.h"
#include "host/demo.h"
#include "host/headless.h"
#include "video/screen.h"

namespace demo_playback_test {

// The lines of a state file that must agree between a run and its replay:
// everything but the time.
std::map<std::string, std::string> comparable(std::map<std::string, std::string> state) {
    state.erase("time");
    state.erase("frame");
    return state;
}

class DemoPlayback : public ::testing::Test {
  protected:
    fixture::TempDir dir, work;
    void SetUp() override { fixture::writeGameFiles(dir); }
    std::string file(const std::string& name) const { return (work.path / name).string(); }

    int record(const std::string& script, const std::string& demo, const std::string& endState,
               std::optional<std::uint64_t> seed = 7) {
        work.write("run.script", script);
        zax::Options o;
        o.dir = dir.path.string();
        o.headless = true;
        o.script = file("run.script");
        o.seed = seed;
        o.record = file(demo);
        o.endState = file(endState);
        return zax::runHeadless(o);
    }
    int play(const std::string& demo, const std::string& endState) {
        zax::Options o;
        o.dir = dir.path.string();
        o.headless = true;
        o.play = file(demo);
        o.endState = file(endState);
        return zax::runHeadless(o);
    }
    static std::string startTwoPlayerGame() {
        return fixture::pastTitle + "after 1 key 3\n"
                                    "after 0.5 type level1\n"
                                    "after 0.2 key enter\n"
                                    "after 0.5 key 2\n";
    }
};

TEST_F(DemoPlayback, RallyEndedMidFrameReplaysToTheSameState) {
    // Paddles moved both ways, a pause, and the recording cut at an odd
    // moment in the middle of a rally.
    std::string script = startTwoPlayerGame() + "after 0.1 key a\n"
                                                "after 0.1 key left\n"
                                                "after 0.1 key s\n"
                                                "after 0.05 key d\n"
                                                "after 0.1 key p\n"
                                                "after 0.5 key space\n"
                                                "after 0.1 key right\n"
                                                "after 0.2373 quit\n";
    ASSERT_EQ(record(script, "rally.demo", "recorded.txt"), 0);
    auto recorded = fixture::readState(file("recorded.txt"));
    EXPECT_EQ(recorded["gameMode"], "2");
    EXPECT_EQ(recorded["points1"], "0");
    EXPECT_EQ(recorded["points2"], "0");
    EXPECT_EQ(recorded["paddle1Cmd"], "r");
    EXPECT_EQ(recorded["paddle2Cmd"], "r");

    ASSERT_EQ(play("rally.demo", "replayed.txt"), 0);
    auto replayed = fixture::readState(file("replayed.txt"));
    EXPECT_EQ(comparable(recorded), comparable(replayed));
    EXPECT_EQ(recorded["fbHash"], replayed["fbHash"]);

    std::string demo = work.read("rally.demo");
    EXPECT_EQ(demo.rfind("zaxball-demo 1\nseed 7\nkey ", 0), 0u) << demo;
    EXPECT_NE(demo.find("\nend "), std::string::npos);
}

TEST_F(DemoPlayback, RecordingWithoutSeedChoosesOneAndReplaysIt) {
    std::string script = startTwoPlayerGame() + "after 2.5 quit\n";
    ASSERT_EQ(record(script, "free.demo", "recorded.txt", std::nullopt), 0);
    std::string error;
    zax::Demo demo = zax::parseDemo(work.read("free.demo"), error);
    ASSERT_EQ(error, "");
    EXPECT_LT(demo.seed, 8640000u); // hundredths of a second since midnight
    ASSERT_EQ(play("free.demo", "replayed.txt"), 0);
    EXPECT_EQ(comparable(fixture::readState(file("recorded.txt"))),
              comparable(fixture::readState(file("replayed.txt"))));
}

TEST_F(DemoPlayback, RunThatEndsByItselfEndsByItselfInPlayback) {
    // Menu option 6: the slideshow, skipped by a key, and the thank-you
    // screen; the program ends with status 0 on its own.
    std::string script = fixture::pastTitle + "after 1 key 6\n"
                                              "after 5 key space\n"
                                              "after 8 key space\n";
    ASSERT_EQ(record(script, "quit.demo", "recorded.txt"), 0);
    auto recorded = fixture::readState(file("recorded.txt"));
    ASSERT_NE(work.read("recorded.txt").find("Thanks for playing"), std::string::npos)
        << work.read("recorded.txt");
    ASSERT_EQ(play("quit.demo", "replayed.txt"), 0);
    EXPECT_EQ(comparable(recorded), comparable(fixture::readState(file("replayed.txt"))));
}

TEST_F(DemoPlayback, PlaybackIgnoresKeysFromElsewhere) {
    // Recorded: the menu, waiting. Played back with a script of its own that
    // chooses a game in the menu and, in another run, moves a paddle: none
    // of those keys reaches the game.
    ASSERT_EQ(
        record(fixture::pastTitle + "after 1 key x\nafter 3 quit\n", "menu.demo", "recorded.txt"),
        0);
    std::string rally =
        startTwoPlayerGame() + "after 0.3 key a\nafter 0.3 key left\nafter 1 quit\n";
    ASSERT_EQ(record(rally, "rally.demo", "recordedRally.txt"), 0);
    struct Noise {
        const char* demo;
        const char* recorded;
        const char* script;
    };
    const Noise runs[] = {
        {"menu.demo", "recorded.txt", "at 5.5 key 2\nafter 0.5 key 1\nafter 0.5 key 6\n"},
        {"rally.demo", "recordedRally.txt",
         "at 6.5 key d\nafter 0.05 key right\nafter 0.05 key p\nafter 0.1 key esc\n"},
    };
    for (const auto& run : runs) {
        work.write("noise.script", run.script);
        zax::Options o;
        o.dir = dir.path.string();
        o.headless = true;
        o.play = file(run.demo);
        o.script = file("noise.script");
        o.endState = file("replayed.txt");
        ASSERT_EQ(zax::runHeadless(o), 0);
        EXPECT_EQ(comparable(fixture::readState(file(run.recorded))),
                  comparable(fixture::readState(file("replayed.txt"))))
            << run.demo;
    }
}

// A host that keeps time as the window does: a frame's one empty key read
// costs nothing, but a loop waiting for a key polls about 70 times a
// second, not 1000 times as the headless host does.
struct WindowPacedHost final : zax::Host {
    double t = 0;
    bool polling = false;
    double now() override { return t; }
    void sleepUntil(double until) override {
        polling = false;
        t = std::max(t, until);
    }
    void idle() override {
        if (polling) t += 1.0 / 70;
        polling = true;
    }
    void present() override { polling = false; }
    void portWrite(std::uint16_t, std::uint8_t) override {}
};

// A demo of the work directory played on `host`, paced or not.
int playOn(zax::Host& host, const std::string& demo, const std::string& endState, bool paced,
           const fixture::TempDir& dir, const fixture::TempDir& work) {
    zax::Options o;
    o.dir = dir.path.string();
    o.play = (work.path / demo).string();
    o.endState = (work.path / endState).string();
    return zax::runGame(host, o, paced);
}

TEST_F(DemoPlayback, PacedPlaybackKeepsTheRecordingsTimeline) {
    std::string script = startTwoPlayerGame() +
                         "after 0.3 key d\nafter 0.4 key p\nafter 1.5 key space\nafter 0.5 quit\n";
    ASSERT_EQ(record(script, "paced.demo", "recorded.txt"), 0);
    WindowPacedHost slow;
    ASSERT_EQ(playOn(slow, "paced.demo", "paced.txt", true, dir, work), 0);
    auto recorded = fixture::readState(file("recorded.txt"));
    auto paced = fixture::readState(file("paced.txt"));
    EXPECT_EQ(comparable(recorded), comparable(paced));
    // The same time to the end (the recording's last run-on aside): polls
    // behind the recorded clock went by at once.
    EXPECT_NEAR(std::stod(paced["time"]), std::stod(recorded["time"]), 0.1);
    // Unpaced on the same host the waits for keys take far longer.
    WindowPacedHost unpaced;
    ASSERT_EQ(playOn(unpaced, "paced.demo", "unpaced.txt", false, dir, work), 0);
    EXPECT_EQ(comparable(recorded), comparable(fixture::readState(file("unpaced.txt"))));
    EXPECT_GT(unpaced.t, slow.t + 5);
}

// After the last key, a menu waiting for a key reads a thousand times a
// second headless: on a host polling as the window does, those reads must
// still go by at the recording's pace to its end.
TEST_F(DemoPlayback, PacedPlaybackKeepsPaceAfterTheLastKey) {
    ASSERT_EQ(
        record(fixture::pastTitle + "after 1 key x\nafter 3 quit\n", "tail.demo", "recorded.txt"),
        0);
    WindowPacedHost host;
    ASSERT_EQ(playOn(host, "tail.demo", "tail.txt", true, dir, work), 0);
    auto recorded = fixture::readState(file("recorded.txt"));
    auto paced = fixture::readState(file("tail.txt"));
    EXPECT_EQ(comparable(recorded), comparable(paced));
    EXPECT_NEAR(std::stod(paced["time"]), std::stod(recorded["time"]), 0.1);
}

TEST_F(DemoPlayback, UnreadableOrBadDemoIsAClearErrorWithStatus2) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(play("missing.demo", "x.txt"), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read demo"), std::string::npos);
    work.write("bad.demo", "zaxball-demo 1\nseed 1\nkey 5 97\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(play("bad.demo", "x.txt"), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "line 3: expected 'key INDEX CODE SCAN [TIME]'"),
              std::string::npos);
    EXPECT_FALSE(work.exists("x.txt"));
}

struct DemoTextCase {
    const char* text;
    const char* error; // "" when valid
};

TEST(DemoFormat, ParsesValidFilesAndRejectsBrokenOnes) {
    const DemoTextCase cases[] = {
        {"zaxball-demo 1\nseed 42\nkey 3 97 0\nkey 9 0 75\nend 12\n", ""},
        {"zaxball-demo 1\nseed 42\nkey 3 97 0 1.25\nkey 9 0 75 2.5\nend 12 3\n", ""},
        {"zaxball-demo 1\nseed 1\nkey 3 97 0 -1\n",
         "line 3: expected 'key INDEX CODE SCAN [TIME]'"},
        {"zaxball-demo 1\nseed 1\nkey 3 97 0 1 2\n",
         "line 3: expected 'key INDEX CODE SCAN [TIME]'"},
        {"zaxball-demo 1\nseed 1\nend 3 x\n", "line 3: expected 'end INDEX [TIME]'"},
        {"zaxball-demo 1\r\nseed 42\r\nend 0\r\n", ""},
        {"", "line 1: not a zaxball demo (expected 'zaxball-demo 1')"},
        {"zaxball-demo 2\nseed 1\n", "line 1: not a zaxball demo (expected 'zaxball-demo 1')"},
        {"zaxball-demo 1\nkey 1 97 0\n", "no seed line"},
        {"zaxball-demo 1\nseed -3\n", "line 2: expected one 'seed N' line"},
        {"zaxball-demo 1\nseed 1\nseed 2\n", "line 3: expected one 'seed N' line"},
        {"zaxball-demo 1\nseed 1\nkey 4 97 0\nkey 4 98 0\n",
         "line 4: key reads must be in increasing order"},
        {"zaxball-demo 1\nseed 1\nkey 4 256 0\n", "line 3: key out of range"},
        {"zaxball-demo 1\nseed 1\nkey x 97 0\n", "line 3: expected 'key INDEX CODE SCAN [TIME]'"},
        {"zaxball-demo 1\nseed 1\nkey 4 97 0\nend 4\n",
         "line 4: the end comes before the last key"},
        {"zaxball-demo 1\nseed 1\nend 4\nkey 5 97 0\n", "line 4: nothing may follow the end line"},
        {"zaxball-demo 1\nseed 1\njump 4\n", "line 3: unknown line 'jump'"},
    };
    for (const auto& c : cases) {
        std::string error;
        zax::Demo demo = zax::parseDemo(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    zax::Demo demo =
        zax::parseDemo("zaxball-demo 1\nseed 42\nkey 3 97 0\nkey 9 0 75\nend 12\n", error);
    EXPECT_EQ(demo.seed, 42u);
    ASSERT_EQ(demo.keys.size(), 2u);
    EXPECT_EQ(demo.keys[1].index, 9);
    EXPECT_EQ(demo.keys[1].key.code, 0);
    EXPECT_EQ(demo.keys[1].key.scan, 75);
    EXPECT_EQ(demo.end, 12);
    EXPECT_LT(demo.keys[1].time, 0); // no time given
    demo = zax::parseDemo("zaxball-demo 1\nseed 42\nkey 3 97 0 1.25\nend 12 3\n", error);
    EXPECT_EQ(demo.keys[0].time, 1.25);
    EXPECT_EQ(demo.endTime, 3);
}

TEST(DemoFormat, FileCutShortPlaysToTheReadAfterItsLastKey) {
    std::string error;
    zax::Demo demo = zax::parseDemo("zaxball-demo 1\nseed 5\nkey 3 97 0\nkey 17 100 0\n", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(demo.end, 18);
}

// A window shows only the rows the game marked as drawn: at every chance a
// host gets to show the screen, each row that differs from the last look
// must have been marked.
struct MarkCheckingHost final : zax::Host {
    double t = 0;
    bool polling = false;
    decltype(zax::Screen::frameBuffer) seen{};
    long changedRows = 0;
    long unmarkedRows = 0;
    void look() {
        for (int y = 0; y < zax::screenHeight; ++y) {
            const auto at = static_cast<std::size_t>(y) * zax::screenWidth;
            const bool changed =
                !std::equal(&seen[at], &seen[at] + zax::screenWidth, &zax::screen.frameBuffer[at]);
            changedRows += changed;
            unmarkedRows += changed && !zax::screen.drawnRows[y];
        }
        seen = zax::screen.frameBuffer;
        zax::screen.drawnRows.fill(false);
    }
    double now() override { return t; }
    void sleepUntil(double until) override {
        look();
        polling = false;
        t = std::max(t, until);
    }
    void idle() override {
        look();
        if (polling) t += 1.0 / 70;
        polling = true;
    }
    void present() override {
        look();
        polling = false;
    }
    void portWrite(std::uint16_t, std::uint8_t) override {}
};

TEST_F(DemoPlayback, EveryRowTheGameChangesIsMarkedDrawn) {
    // The title, the help pages, the menu, and a rally with a pause and a
    // point.
    std::string script = fixture::pastTitle +
                         "after 1 key 5\nafter 0.5 key space\n"
                         "after 0.5 key space\nafter 0.5 key space\nafter 0.5 key esc\n"
                         "after 1 key 3\nafter 0.5 type level1\nafter 0.2 key enter\n"
                         "after 0.5 key 2\nafter 0.3 key a\nafter 0.3 key d\nafter 0.3 key p\n"
                         "after 0.5 key space\nafter 6 key left\nafter 3 quit\n";
    ASSERT_EQ(record(script, "marks.demo", "recorded.txt"), 0);
    MarkCheckingHost host;
    ASSERT_EQ(playOn(host, "marks.demo", "marks.txt", false, dir, work), 0);
    EXPECT_GT(host.changedRows, 2000) << "too little drawn to tell";
    EXPECT_EQ(host.unmarkedRows, 0);
}

} // namespace demo_playback_test
