// A player in another program (--player-pipe): one line out at each key
// read, one line of keys back, in lock-step; the answers are exactly the
// keys the game gets, a read that waits asks again, and bad answers, a
// player that goes away and wrong options end the run with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "host/player_pipe.h"
#include "player_pipe_fixture.h"
#include "program_run.h"

namespace player_pipe_test {

TEST(PlayerAnswers, KeysNamedAsInScripts) {
    struct Case {
        std::string line;
        bool quit;
        std::vector<std::pair<int, int>> keys; // code, scan
        std::string error;                     // part of it; "" when valid
    };
    const Case cases[] = {
        {"none", false, {}, ""},
        {"quit", false, {}, ""},
        {"a", false, {{'a', 0}}, ""},
        {"d\r", false, {{'d', 0}}, ""},
        {"  s\tleft  esc ", false, {{'s', 0}, {0, 75}, {27, 1}}, ""},
        {"1 enter", false, {{'1', 0}, {13, 28}}, ""},
        {"", false, {}, "an empty line (no key is 'none')"},
        {"   ", false, {}, "an empty line"},
        {"a bogus", false, {}, "unknown key 'bogus' in the line 'a bogus'"},
        {"none a", false, {}, "unknown key 'none'"},
        {"A\x01", false, {}, "a control character in the line 'A\\x01'"},
        {"\xff\xfe", false, {}, "unknown key '\\xff\\xfe'"},
        {"a a a a a a a a a a a a a a a", false, std::vector<std::pair<int, int>>(15, {'a', 0}),
         ""},
        {"a a a a a a a a a a a a a a a a", false, {}, "more keys than the keyboard holds (15)"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto answer = zax::parsePlayerAnswer(c.line, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(answer) << c.line;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
            continue;
        }
        ASSERT_TRUE(answer) << c.line << ": " << error;
        EXPECT_EQ(answer->quit, c.line == "quit");
        ASSERT_EQ(answer->keys.size(), c.keys.size()) << c.line;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(answer->keys[i].code, c.keys[i].first) << c.line;
            EXPECT_EQ(answer->keys[i].scan, c.keys[i].second) << c.line;
        }
    }
    EXPECT_EQ(zax::shownLine(std::string(100, 'x')), std::string(60, 'x') + "...");
}

class PlayerPipe : public ::testing::Test {
  protected:
    void SetUp() override { fixture::writeGameFiles(dir); }
    std::vector<std::string> args(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> a = {"--dir", dir.path.string(), "--seed", "5"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    std::string file(const std::string& name) const { return (dir.path / name).string(); }
    fixture::TempDir dir;
};

// Garbage, oversize lines and a player that closes its output end the run
// at the read they came to, with a message and status 2, and the end line.
TEST_F(PlayerPipe, BadAnswersEndTheRunWithAMessage) {
    struct Case {
        std::string sent;
        bool close; // the player's output closed after it
        std::string message;
    };
    const Case cases[] = {
        {"bogus\n", false, "zaxball: player: key read 0: unknown key 'bogus' in the line 'bogus'"},
        {"\n", false, "key read 0: an empty line (no key is 'none')"},
        {"a\x7f\n", false, "key read 0: unknown key 'a\\x7f'"},
        {"\x1b[A\n", false, "key read 0: a control character in the line '\\x1b[A'"},
        {std::string(5000, 'a') + "\n", false,
         "key read 0: a line longer than 1024 bytes, starting 'aaaa"},
        {std::string(5000, 'a'), true, "key read 0: a line longer than 1024 bytes"},
        {"", true, "key read 0: the player closed its output"},
        {"none\nnone\nd\n", true, "key read 3: the player closed its output"},
        // A last line without its newline still counts.
        {"none\nnone", true, "key read 2: the player closed its output"},
    };
    for (const Case& c : cases) {
        piped::Game game;
        ASSERT_TRUE(game.start(args({"--play-level", "level1"})));
        game.send(c.sent);
        if (c.close) game.closeOutput();
        std::string last;
        for (int n = 0; n < 10; ++n) {
            auto line = game.line();
            if (!line) break;
            last = *line;
        }
        int status = game.finish();
        EXPECT_EQ(status, 2) << c.message;
        EXPECT_EQ(last, "end 2") << c.message;
        EXPECT_NE(game.err().find(c.message), std::string::npos)
            << "wanted: " << c.message << "\ngot: " << game.err();
    }
}

// A player that stops reading: the program's next line finds the pipe
// closed, and the run ends with a message instead of a signal.
TEST_F(PlayerPipe, APlayerThatStopsReadingEndsTheRun) {
    piped::Game game;
    ASSERT_TRUE(game.start(args({"--play-level", "level1"})));
    ASSERT_TRUE(game.line());
    game.closeInput();
    // More answers than there are reads before the pipe is found closed.
    for (int n = 0; n < 3; ++n)
        game.answer("none");
    EXPECT_EQ(game.finish(), 2);
    EXPECT_NE(game.err().find("zaxball: player: key read 1: the player closed its input"),
              std::string::npos)
        << game.err();
}

// The whole route from the title: any key, "1" at the menu, then a
// campaign game whose ball moves from frame to frame and whose paddle
// answers the keys; `quit` ends the run with status 0.
TEST_F(PlayerPipe, PlaysFromTheTitleIntoACampaignGame) {
    piped::Game game;
    ASSERT_TRUE(game.start(args()));
    long lastIndex = -1, lastFrame = -1, moved = 0, rallyReads = 0;
    std::string last;
    for (int n = 0; n < 200000; ++n) {
        auto line = game.line();
        ASSERT_TRUE(line) << "no line after " << last;
        if (line->rfind("end ", 0) == 0) {
            last = *line;
            break;
        }
        auto view = piped::parseView(*line);
        ASSERT_TRUE(view) << *line;
        ASSERT_FALSE(view->waiting) << *line;
        EXPECT_EQ(view->index, lastIndex + 1) << *line;
        EXPECT_GE(view->number("frame"), lastFrame) << *line;
        lastIndex = view->index;
        lastFrame = view->number("frame");
        last = *line;
        // A key at every other read: the title's start empties the
        // keyboard by reading it until a read finds nothing.
        if (view->number("gameMode") != 1) {
            game.answer(view->index % 2 ? "none" : "1");
            continue;
        }
        ++rallyReads;
        // No ball reaches a paddle's row within 40 frames of the serve.
        if (rallyReads == 40) {
            EXPECT_EQ(view->text("paddle1Cmd"), "l") << *line;
            EXPECT_LT(view->number("paddle1X"), 149 - 40) << *line;
        }
        if (rallyReads == 41) moved = view->number("ballY");
        if (rallyReads == 42) {
            EXPECT_NE(view->number("ballY"), moved) << *line;
            game.answer("quit");
            continue;
        }
        game.answer(rallyReads == 10 ? "a" : "none");
    }
    EXPECT_EQ(last, "end 0");
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_EQ(rallyReads, 42);
}

// A read that waits for a key (a level name being typed) asks again, as
// `wait` with that read's number, until it gets one.
TEST_F(PlayerPipe, AReadThatWaitsAsksAgain) {
    piped::Game game;
    ASSERT_TRUE(game.start(args()));
    // "3" at every other read past the title and at the menu: the name's
    // first read may get one too, which the backspace takes back.
    std::vector<std::string> name = {"backspace", "l", "e", "v", "e", "l", "1", "enter"};
    std::size_t typed = 0;
    int waits = 0;
    long lastRead = -1;
    for (int n = 0; n < 200000 && typed < name.size(); ++n) {
        auto line = game.line();
        ASSERT_TRUE(line);
        auto view = piped::parseView(*line);
        ASSERT_TRUE(view) << *line;
        if (!view->waiting) {
            lastRead = view->index;
            waits = 0;
            game.answer(typed == 0 && view->index % 2 == 0 ? "3" : "none");
            continue;
        }
        EXPECT_EQ(view->index, lastRead) << *line;
        if (++waits < 3) {
            game.answer("none");
            continue;
        }
        game.answer(name[typed++]);
    }
    ASSERT_EQ(typed, name.size());
    // The name typed, the menu's reads ask once each and wait no more.
    for (int n = 0; n < 50; ++n) {
        auto line = game.line();
        ASSERT_TRUE(line);
        auto view = piped::parseView(*line);
        ASSERT_TRUE(view) << *line;
        if (n > 0) {
            EXPECT_FALSE(view->waiting) << *line;
        }
        game.answer(n == 49 ? "quit" : "none");
    }
    EXPECT_EQ(game.finish(), 0) << game.err();
}

// The keys a player gives are the game's keys and nothing else: the run
// recorded as a demo plays back to the same end, screen and all, and so
// does a second run answered the same way at a different pace.
TEST_F(PlayerPipe, TheAnswersAreTheGamesKeys) {
    auto play = [&](const std::vector<std::string>& more, bool slow) {
        piped::Game game;
        EXPECT_TRUE(game.start(args(more)));
        for (int n = 0; n < 200000; ++n) {
            auto line = game.line();
            if (!line) break;
            auto view = piped::parseView(*line);
            if (!view) break;
            if (slow && n % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            long frame = view->number("frame");
            if (view->number("gameMode") != 1)
                game.answer(view->index % 2 ? "none" : "1");
            else if (frame > 2000 && view->number("paddle1X") != 149)
                game.answer("quit");
            else
                game.answer(frame % 100 == 0 ? "a" : frame % 100 == 30 ? "d" : "none");
        }
        return game.finish();
    };
    ASSERT_EQ(play({"--record", file("run.demo"), "--end-state", file("piped.txt")}, false), 0);
    ASSERT_EQ(play({"--end-state", file("again.txt")}, true), 0);
    auto replay = program::run({ZAX_GAME_EXE, "--headless", "--dir", dir.path.string(), "--play",
                                file("run.demo"), "--end-state", file("replayed.txt")});
    ASSERT_EQ(replay.status, 0) << replay.err;
    auto piped = fixture::readState(file("piped.txt"));
    EXPECT_GT(std::stol(piped["frame"]), 2000);
    EXPECT_NE(piped["paddle1X"], "149");
    for (const auto* other : {"again.txt", "replayed.txt"}) {
        auto state = fixture::readState(file(other));
        for (const char* name : {"frame", "fbHash", "ballX", "ballY", "paddle1X", "paddle2X"})
            EXPECT_EQ(state[name], piped[name]) << other << ": " << name;
    }
}

// A script runs beside the player: its screenshot shows the game the
// player is in.
TEST_F(PlayerPipe, AScriptTakesScreenshotsBesideThePlayer) {
    dir.write("shots.script", "at 1 shot " + file("game.png") + "\n");
    piped::Game game;
    ASSERT_TRUE(game.start(args({"--play-level", "level1", "--script", file("shots.script")})));
    for (int n = 0; n < 200; ++n) {
        auto line = game.line();
        ASSERT_TRUE(line);
        game.answer(n == 199 ? "quit" : "none");
    }
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_GT(std::filesystem::file_size(file("game.png")), 100u);
}

TEST(PlayerPipeOptions, RefusedWhereNoPlayerCanPlay) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--player-pipe"}, "--script, --wav and --player-pipe need --headless"},
        {{"--headless", "--player-pipe", "--play", "x.demo"},
         "--player-pipe cannot be used with --play (the demo gives the keys)"},
        {{"--headless", "--player-pipe", "--host"},
         "--player-pipe cannot be used with network play"},
        {{"--headless"}, "--headless needs --script FILE, --play FILE or --player-pipe"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {ZAX_GAME_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = program::run(argv);
        EXPECT_EQ(run.status, 2) << c.error;
        EXPECT_NE(run.err.find("zaxball: " + c.error + "\n"), std::string::npos) << run.err;
    }
    auto help = program::run({ZAX_GAME_EXE, "--help"});
    EXPECT_NE(help.out.find("--player-pipe"), std::string::npos);
}

} // namespace player_pipe_test
