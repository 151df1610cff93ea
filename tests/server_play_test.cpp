// Real programs play through the room server on loopback: one creates a
// room, the other joins it by the code the first one shows, a spectator
// comes a minute into the match and catches up from its start, and the
// match ends in the same state for all three, as over a direct link.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "fixture.h"
#include "program_run.h"
#include "server_fixture.h"

namespace server_play_test {

using namespace serverfix;

using Game = program::Background;

std::map<std::string, std::string> gameLines(const std::string& path) {
    auto all = fixture::readState(path);
    all.erase("time");
    all.erase("frame");
    return all;
}

TEST(ServerPlay, TwoProgramsMeetByTheRoomCodeAndALateSpectatorEndsAlike) {
    ServerProcess server;
    std::string why;
    ASSERT_TRUE(server.start({}, why)) << why;
    fixture::TempDir firstDir, secondDir, watchDir, work;
    fixture::writeGameFiles(firstDir);
    fixture::writeGameFiles(secondDir);
    fixture::writeGameFiles(watchDir);
    auto file = [&](const std::string& n) { return (work.path / n).string(); };
    // Start-up, a typed level, the two-player game; nobody moves, so the
    // ball leaves the field until one side has 4 points.
    std::ofstream(file("first.txt"))
        << "at 4 key space\nafter 1 key 3\nafter 0.5 type level1\n"
           "after 0.2 key enter\nafter 0.5 key 2\nafter 3 key a\n"
           "at 60 state "
        << file("first-60.txt") << "\nat 400 state " << file("first-end.txt") << "\n";
    std::ofstream(file("second.txt"))
        << "at 12 key right\nafter 1 key down\nat 400 state " << file("second-end.txt") << "\n";
    std::string at = "127.0.0.1:" + std::to_string(server.udpPort);
    Game first, second;
    first.start({ZAX_GAME_EXE, "--dir", firstDir.path.string(), "--headless", "--script",
                 file("first.txt"), "--online", at, "--create", "--seed", "42", "--net-delay", "4",
                 "--end-state", file("first-final.txt"), "--record", file("first.demo")},
                file("first.err"));
    std::string code = first.waitFor("room code ([0-9A-Z]{4}-[0-9A-Z]{4})");
    ASSERT_FALSE(code.empty()) << first.err() << server.log();
    // Typed as a player might.
    std::string typed = code;
    for (char& c : typed)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    second.start({ZAX_GAME_EXE, "--dir", secondDir.path.string(), "--headless", "--script",
                  file("second.txt"), "--online", at, "--room", typed, "--end-state",
                  file("second-final.txt")},
                 file("second.err"));
    // A minute of the match has been played: a spectator comes.
    auto t0 = Clock::now();
    while (!std::filesystem::exists(file("first-60.txt")) && secondsSince(t0) < 600 &&
           !first.ended())
        ::poll(nullptr, 0, 20);
    ASSERT_TRUE(std::filesystem::exists(file("first-60.txt"))) << first.err();
    std::ofstream(file("watch.txt")) << "at 100000 quit\n";
    Game watcher;
    watcher.start({ZAX_GAME_EXE, "--dir", watchDir.path.string(), "--headless", "--script",
                   file("watch.txt"), "--online", at, "--watch", code, "--end-state",
                   file("watch-final.txt")},
                  file("watch.err"));
    // The match runs as fast as the programs trade its sync points through
    // the server, thousands of them: minutes when other work holds the CPU.
    EXPECT_EQ(first.wait(600), 0) << first.err();
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_NE(second.err().find("you are player 2"), std::string::npos) << second.err();

    auto end = fixture::readState(file("first-end.txt"));
    EXPECT_EQ(end["row 01"].substr(0, 11), "Final Score");
    EXPECT_TRUE(end["points1"] == "4" || end["points2"] == "4");
    auto final1 = gameLines(file("first-final.txt"));
    EXPECT_FALSE(final1.empty());
    EXPECT_EQ(final1, gameLines(file("second-final.txt")));
    EXPECT_EQ(watcher.wait(), 0) << watcher.err();
    EXPECT_EQ(final1, gameLines(file("watch-final.txt"))) << watcher.err();
    std::string caught = watcher.waitFor("caught up at (-?[0-9]+)");
    EXPECT_NE(caught, "") << watcher.err();
    EXPECT_TRUE(server.waitLog("ended", 1, 20)) << server.log();
    EXPECT_EQ(server.stop(), 0);
}

TEST(ServerPlay, AWrongCodeIsRefusedWithAMessage) {
    ServerProcess server;
    std::string why;
    ASSERT_TRUE(server.start({}, why)) << why;
    fixture::TempDir dir, work;
    fixture::writeGameFiles(dir);
    std::ofstream((work.path / "s.txt").string()) << "at 30 quit\n";
    std::string at = "127.0.0.1:" + std::to_string(server.udpPort);
    struct Case {
        std::string code, says;
    } cases[] = {{"ABCD-EFGH", "no room with that code"}, {"ABCD-EFG", "is not a room code"}};
    for (const auto& c : cases) {
        Game g;
        g.start({ZAX_GAME_EXE, "--dir", dir.path.string(), "--headless", "--script",
                 (work.path / "s.txt").string(), "--online", at, "--room", c.code},
                (work.path / "err").string());
        EXPECT_NE(g.wait(60), 0) << c.code;
        EXPECT_NE(g.err().find(c.says), std::string::npos) << g.err();
    }
}

} // namespace server_play_test
