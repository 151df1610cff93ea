// The window keeps what the player changed for the next start: Alt+Enter's
// fullscreen and the scale of a resized window, written beside the settings
// when the game ends. Played in a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "host/window_prefs.h"
#include "program_run.h"
#include "window_fixture.h"

namespace {

class WindowMemory : public ::testing::Test {
  protected:
    fixture::TempDir game, work;
    void SetUp() override {
        for (const char* tool : {"xvfb-run", "xauth", "xdotool"})
            if (!window::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        fixture::writeGameFiles(game);
    }
    // The game in a window, `actions` done to it, then closed as a desktop would.
    program::Run play(const std::string& options, const std::string& actions) {
        work.write("drive.sh", "'" + std::string(ZAX_GAME_EXE) + "' --dir '" + game.path.string() +
                                   "' " + options +
                                   " &\n"
                                   "pid=$!\n"
                                   "w=$(xdotool search --sync --name Zaxball | head -1)\n"
                                   "sleep 1\n" +
                                   actions +
                                   "\nsleep 1\n"
                                   "kill -TERM $pid; wait $pid\n");
        return program::run({"/usr/bin/env", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh",
                             (work.path / "drive.sh").string()},
                            {{"SDL_AUDIODRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, "",
                            60);
    }
    zax::WindowPrefs prefs() const {
        return zax::readWindowPrefs(game.path / zax::windowPrefsFileName);
    }
};

TEST_F(WindowMemory, AltEnterAndAResizedWindowAreRememberedAndNothingElse) {
    auto untouched = play("--scale 2 --no-aspect", "xdotool key space");
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    // Options given on the command line are not the player's changes.
    EXPECT_FALSE(game.exists(zax::windowPrefsFileName));

    auto full = play("--scale 2", "xdotool key --window $w alt+Return");
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_TRUE(prefs().fullscreen);
    EXPECT_EQ(prefs().scale, 0);

    auto resized = play("--windowed --scale 2", "xdotool windowsize $w 1000 760");
    ASSERT_EQ(resized.status, 0) << resized.err;
    EXPECT_EQ(prefs().scale, 3);     // 1000 x 760 holds 3 times 320 x 240
    EXPECT_TRUE(prefs().fullscreen); // not changed in this run
}

} // namespace
