// Network play in two real windows on one virtual display, over loopback:
// keys typed into each window reach only that window's player, and a
// window closed on one side ends the match on the other with its message.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "window_fixture.h"

namespace net_window_test {

class NetWindow : public window::Test {
  protected:
    fixture::TempDir guestGame;
    void SetUp() override {
        window::Test::SetUp();
        if (IsSkipped()) return;
        fixture::writeGameFiles(guestGame);
    }
};

// Key lines of a demo: "key INDEX CODE SCAN", without the times.
std::vector<std::string> demoKeys(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string verb, index, code, scan;
        if (words >> verb >> index >> code >> scan && verb == "key")
            keys.push_back(index + " " + code + " " + scan);
    }
    return keys;
}

TEST_F(NetWindow, EachWindowMovesItsOwnPaddleAndAClosedWindowEndsTheMatch) {
    std::ostringstream script;
    // Every wait is for something: a line, a window, a still picture, a
    // key in the demo; each bounded.
    script << "line() { waitline \"$2\" \"$1\"; }\n"
           << "'" << ZAX_GAME_EXE << "' --dir '" << game.path.string()
           << "' --scale 1 --seed 5 --host 0 --net-wait 60 --record host.demo 2>host.err &\n"
           << "host=$!\n"
           << "line host.err 'UDP port [0-9]'\n"
           << "port=$(grep -o 'UDP port [0-9]*' host.err | grep -o '[0-9]*$')\n"
           << "'" << ZAX_GAME_EXE << "' --dir '" << guestGame.path.string()
           << "' --scale 1 --join 127.0.0.1:$port --record guest.demo 2>guest.err &\n"
           << "guest=$!\n"
           << "line host.err connected; line guest.err connected\n"
           << "hw=$(xdotool search --sync --pid $host | head -1)\n"
           << "gw=$(xdotool search --sync --pid $guest | head -1)\n"
           << "xdotool windowmove $hw 0 0; xdotool windowmove $gw 400 0\n"
           << "still root title\n"
           << "xdotool key --window $hw space\n"
           << "line host.demo 'key [0-9]* 32 '\n"
           << "still root menu\n"
           << "xdotool key --window $hw 2\n"
           << "line host.demo 'key [0-9]* 50 '\n"
           // The guest's A is player 1's key: never sent, never taken.
           << "xdotool key --window $hw d; xdotool key --window $gw a; xdotool key --window $gw "
              "Left\n"
           << "line host.demo 'key [0-9]* 100 '; line host.demo 'key [0-9]* 0 75'\n"
           << "line guest.demo 'key [0-9]* 100 '; line guest.demo 'key [0-9]* 0 75'\n"
           << "kill -TERM $guest; wait $guest; echo $? >guest.status\n"
           << "line host.err 'the other player left'\n"
           << "wait $host; echo $? >host.status\n";
    auto read = [&](const std::string& name) { return work.read(name); };
    ASSERT_EQ(drive(script.str(), "800x600x24", 120), 0)
        << read("drive.txt") << read("host.err") << read("guest.err");
    EXPECT_EQ(read("guest.status"), "0\n") << read("guest.err");
    EXPECT_EQ(read("host.status"), "0\n") << read("host.err");
    EXPECT_NE(read("host.err").find("the window was closed"), std::string::npos)
        << read("host.err");
    EXPECT_NE(read("guest.err").find("you left the match"), std::string::npos);

    // Both games took the same keys at the same key reads: the host's D and
    // the guest's Left, and never the guest's A.
    std::vector<std::string> hostKeys = demoKeys(file("host.demo"));
    std::vector<std::string> guestKeys = demoKeys(file("guest.demo"));
    std::size_t common = std::min(hostKeys.size(), guestKeys.size());
    EXPECT_EQ(std::vector<std::string>(hostKeys.begin(), hostKeys.begin() + common),
              std::vector<std::string>(guestKeys.begin(), guestKeys.begin() + common));
    for (const auto& k : hostKeys)
        EXPECT_NE(k.substr(k.find(' ') + 1, 3), "97 ") << k;
}

} // namespace net_window_test
