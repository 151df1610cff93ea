// The window keeps what the player changed for the next start: Alt+Enter's
// fullscreen and the scale of a resized window, written beside the settings
// when the game ends. Played in a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "host/window_prefs.h"
#include "window_fixture.h"

namespace window_memory_test {

class WindowMemory : public window::Test {
  protected:
    // The game in a window, `actions` done to it, then closed as a desktop
    // would. The screenshot key after them has its picture saved only once
    // the game has seen what came before it.
    int play(const std::string& options, const std::string& actions) {
        return drive("'" + std::string(ZAX_GAME_EXE) + "' --dir '" + game.path.string() + "' " +
                         options +
                         " >out.txt 2>err.txt &\n"
                         "pid=$!\n"
                         "waitwindow '^Zaxball$'; w=$win\n" +
                         actions +
                         "\nxdotool key --window $w F12; waitline 'zaxball-[0-9]*.png' out.txt\n"
                         "kill -TERM $pid; wait $pid\n",
                     "1280x1024x24");
    }
    zax::WindowPrefs prefs() const {
        return zax::readWindowPrefs(game.path / zax::windowPrefsFileName);
    }
};

TEST_F(WindowMemory, AltEnterAndAResizedWindowAreRememberedAndNothingElse) {
    ASSERT_EQ(play("--scale 2 --no-aspect", "xdotool key space"), 0) << work.read("drive.txt");
    // Options given on the command line are not the player's changes.
    EXPECT_FALSE(game.exists(zax::windowPrefsFileName));

    ASSERT_EQ(play("--scale 2", "xdotool key --window $w alt+Return"), 0) << work.read("drive.txt");
    EXPECT_TRUE(prefs().fullscreen);
    EXPECT_EQ(prefs().scale, 0);

    ASSERT_EQ(play("--windowed --scale 2", "xdotool windowsize $w 1000 760"), 0)
        << work.read("drive.txt");
    EXPECT_EQ(prefs().scale, 3);     // 1000 x 760 holds 3 times 320 x 240
    EXPECT_TRUE(prefs().fullscreen); // not changed in this run
}

} // namespace window_memory_test
