// The real game in a window on a virtual X display: keys typed with
// xdotool, the display photographed with ImageMagick's import. Runs only
// where those tools are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "host/demo.h"
#include "host/headless.h"
#include "window_fixture.h"

namespace sdl_window_test {

using window::Picture;
using window::readPpm;

// The colours of the fixture's pictures as the window shows them.
const char* const paddle2Colour = "rgb(255,85,85)";

bool isColour(const Picture& pic, int x, int y, int r, int g, int b) {
    const std::uint8_t* p = pic.at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

class SdlWindow : public window::Test {};

struct Box {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    int width() const { return x2 - x1 + 1; }
    int height() const { return y2 - y1 + 1; }
    void add(int x, int y) {
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
};

template <class Pred> Box boxOf(const Picture& pic, Pred pred) {
    Box b;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (pred(pic.at(x, y))) b.add(x, y);
    return b;
}

TEST_F(SdlWindow, TitleMenuAndRallyScaledWithAspectCorrection) {
    // Each step waits for what the one before it caused: the prompt under
    // the title, the menu, the key taken, the rally drawn, the pause.
    std::ostringstream script;
    script << "'" << ZAX_GAME_EXE << "' --dir '" << game.path.string()
           << "' --scale 2 --seed 1 --stats stats.txt --record keys.demo >out.txt 2>err.txt &\n"
           << "pid=$!\n"
           << "waitwindow '^Zaxball$'\n"
           << "waitprompt title; send keys.demo space\n"
           << "waitmenu menu; send keys.demo 3 l e v e l 1 Return 2\n"
           << "waitcolour root rally '" << paddle2Colour
           << "' 500\n"
           // D and P at once: the game takes a key a frame, so the paddle
           // moves right for one frame and the game stops for the picture.
           << "n=$(keys keys.demo); xdotool key d p; taken keys.demo $((n + 2)); still root rally\n"
           << "xdotool key F12; waitline zaxball-0001.png out.txt\n"
           << "kill -TERM $pid; wait $pid; echo $? >status.txt\n"
           << "for f in title menu rally; do convert $f.png $f.ppm; done\n";
    ASSERT_EQ(drive(script.str()), 0) << work.read("drive.txt");
    EXPECT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");
    EXPECT_EQ(work.read("err.txt"), "");

    // The title picture fills the 2x window: 640 x 480, the 320 x 200
    // picture with rows 1.2 times as tall as they are wide.
    auto notBlack = [](const std::uint8_t* p) { return p[0] + p[1] + p[2] > 30; };
    Picture title = readPpm(file("title.ppm"));
    ASSERT_EQ(title.width, 1024);
    Box picture = boxOf(title, notBlack);
    EXPECT_EQ(picture.width(), 640);
    EXPECT_EQ(picture.height(), 480);
    // The fixture picture repeats every 8 rows: every 8 x 2.4 = 19.2 pixels
    // on the display. The best match of a column with itself shifted is 19.
    auto columnShiftError = [&](int lag) {
        long error = 0;
        for (int y = picture.y1 + 60; y + lag < picture.y2 - 60; ++y)
            error +=
                std::abs(title.at(picture.x1 + 300, y)[1] - title.at(picture.x1 + 300, y + lag)[1]);
        return error;
    };
    int bestLag = 10;
    for (int lag = 10; lag <= 30; ++lag)
        if (columnShiftError(lag) < columnShiftError(bestLag)) bestLag = lag;
    EXPECT_EQ(bestLag, 19);

    // The menu: the block frame in grey (colour 7) around the whole
    // picture, the title in blue (colour 32) in the same place.
    Picture menu = readPpm(file("menu.ppm"));
    Box frame = boxOf(menu, notBlack);
    EXPECT_EQ(frame.x1, picture.x1);
    EXPECT_EQ(frame.y1, picture.y1);
    EXPECT_EQ(frame.width(), 640);
    EXPECT_EQ(frame.height(), 480);
    EXPECT_TRUE(isColour(menu, frame.x1 + 10, frame.y1 + 10, 170, 170, 170));
    Box blue =
        boxOf(menu, [](const std::uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] > 200; });
    EXPECT_GT(blue.width(), 0);
    EXPECT_LT(blue.y1, frame.y1 + 100); // "ZAXBALL" near the top

    // The rally, paused: paddle 1 (colour 9) at the bottom, 20 x 10 pixels
    // shown as 40 x 24, moved right by D; paddle 2 (colour 12) at the top.
    Picture rally = readPpm(file("rally.ppm"));
    Box paddle1 = boxOf(rally, [](const std::uint8_t* p) {
        return std::abs(p[0] - 85) < 30 && std::abs(p[1] - 85) < 30 && p[2] > 225;
    });
    Box paddle2 = boxOf(rally, [](const std::uint8_t* p) {
        return p[0] > 225 && std::abs(p[1] - 85) < 30 && std::abs(p[2] - 85) < 30;
    });
    ASSERT_GT(paddle1.width(), 0);
    ASSERT_GT(paddle2.width(), 0);
    EXPECT_EQ(paddle1.width(), 40);
    EXPECT_NEAR(paddle1.height(), 24, 1);
    EXPECT_NEAR(paddle1.y1 - picture.y1, 190 * 2.4, 1.5);
    EXPECT_NEAR(paddle2.y1 - picture.y1, 20 * 2.4, 1.5);
    EXPECT_GT(paddle1.x1 - picture.x1, 149 * 2); // moved right from the serve position
    EXPECT_EQ(paddle2.x1 - picture.x1, 149 * 2);

    // F12 saved the screen, at its own size, into the game directory.
    EXPECT_TRUE(game.exists("zaxball-0001.png"));
    EXPECT_NE(work.read("out.txt").find("zaxball-0001.png"), std::string::npos);
    // The window looked at the screen in its refresh periods: the start-up
    // to the title's prompt alone lasts over four seconds of the game's
    // clock, some 280 periods. A loaded machine may miss periods, so the
    // bound leaves room for that.
    std::istringstream stats(work.read("stats.txt"));
    int lines = 0;
    for (std::string line; std::getline(stats, line);)
        lines += !line.empty() && line[0] != '#';
    EXPECT_GT(lines, 200);
}

// How far the window's picture is from the screen itself (a screenshot),
// shown k times its size with square pixels at (x0, y0) with black around
// it: the pixels that differ.
long differences(const Picture& window, const Picture& screen, int x0, int y0, int k) {
    long wrong = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const int sx = (x - x0) / k, sy = (y - y0) / k;
            const bool inside = x >= x0 && y >= y0 && sx < screen.width && sy < screen.height;
            const std::uint8_t black[3] = {0, 0, 0};
            const std::uint8_t* want = inside ? screen.at(sx, sy) : black;
            if (!std::equal(want, want + 3, window.at(x, y))) ++wrong;
        }
    return wrong;
}

// The pictures go to the display from a thread of their own: resized in a
// rally, the window is redrawn from the game's rows alone in each of its
// pictures, and then shows exactly the screen; the quick menu comes and
// goes over it; resized and ended at once, the game ends at once.
TEST_F(SdlWindow, ResizedInARallyAndUnderTheMenuItShowsTheScreenAndEnds) {
    std::ostringstream script;
    script << "'" << ZAX_GAME_EXE << "' --dir '" << game.path.string()
           << "' --scale 2 --no-aspect --seed 1 --stats stats.txt --record keys.demo "
              ">out.txt 2>err.txt &\n"
           << "pid=$!\n"
           << "trap 'kill $pid 2>/dev/null' EXIT\n"
           << "sized() { xdotool getwindowgeometry $win | grep -q \"Geometry: $1x$2\"; }\n"
           << "resize() { xdotool windowsize $win $1 $2; waiton sized $1 $2; }\n"
           << "movedonce() { photo $win mv1 && photo $win mv2 && ! cmp -s mv1.ppm mv2.ppm; }\n"
           << "moving() { waiton movedonce; }\n"
           << "waitwindow '^Zaxball$'\n"
           << "waitprompt title; send keys.demo space\n"
           << "waitmenu menu; send keys.demo 3 l e v e l 1 Return 2\n"
           << "waitcolour root rally '" << paddle2Colour
           << "' 400\n"
           // Sizes in a row without waiting, then one at a time in the rally.
           << "for s in '500 330' '900 560' '330 210' '700 450'; do xdotool windowsize $win $s; "
              "done\n"
           << "for s in '330 210' '960 620' '800 500'; do resize $s; moving; moving; done\n"
           << "n=$(keys keys.demo); xdotool key p; taken keys.demo $((n + 1)); still $win paused\n"
           << "xdotool key F12; waitline zaxball-0001.png out.txt\n"
           << "convert '" << game.path.string()
           << "/zaxball-0001.png' screen.ppm\n"
           // The quick menu over the paused game, the window resized under
           // it, and gone again.
           << "xdotool key F1; changed $win menu paused; resize 640 400; resize 800 500\n"
           << "xdotool key Escape; still $win after\n"
           << "until cmp -s after.ppm paused.ppm; do changed $win after after; done\n"
           // Resized and told to end while pictures flow.
           << "n=$(keys keys.demo); xdotool key p; taken keys.demo $((n + 1)); moving\n"
           << "xdotool windowsize $win 700 450; xdotool windowsize $win 900 560; kill -TERM $pid\n"
           << "wait $pid; echo $? >status.txt\n";
    ASSERT_EQ(drive(script.str(), "1024x768x24"), 0) << work.read("drive.txt");
    EXPECT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");
    EXPECT_EQ(work.read("err.txt"), "");

    // 800 x 500: the 320 x 200 screen twice its size, centred.
    Picture paused = readPpm(file("paused.ppm"));
    Picture screen = readPpm(file("screen.ppm"));
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(paused.width, 800);
    ASSERT_EQ(paused.height, 500);
    EXPECT_EQ(differences(paused, screen, 80, 50, 2), 0);
    EXPECT_EQ(differences(readPpm(file("after.ppm")), screen, 80, 50, 2), 0);
    EXPECT_NE(work.read("stats.txt").find("# sending thread"), std::string::npos)
        << "the window was not drawn by the sending thread";
}

TEST_F(SdlWindow, KeysReachTheGameAsPcCodesAndTheRecordingReplaysHeadless) {
    // Keys typed in the menu, which takes and ignores them: the demo shows
    // what each key read got. Caps Lock shows in the key after it; the
    // host's own keys come last, F12 seen by its picture.
    std::ostringstream script;
    script << "'" << ZAX_GAME_EXE << "' --dir '" << game.path.string()
           << "' --scale 1 --record keys.demo --end-state window.txt >out.txt 2>err.txt &\n"
           << "pid=$!\n"
           << "waitwindow '^Zaxball$'\n"
           << "waitprompt s; send keys.demo space\n"
           << "waitmenu s; send keys.demo a shift+a\n"
           << "xdotool key Caps_Lock; send keys.demo b; xdotool key Caps_Lock\n"
           << "send keys.demo KP_Left Left Right Home F2 F11 Tab BackSpace exclam\n"
           << "xdotool key F12; waitline zaxball-0001.png out.txt\n"
           << "xdotool key alt+Return\n"
           << "kill -TERM $pid; wait $pid; echo $? >status.txt\n";
    ASSERT_EQ(drive(script.str()), 0) << work.read("drive.txt");
    EXPECT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");

    std::string error;
    zax::Demo demo = zax::parseDemo(work.read("keys.demo"), error);
    ASSERT_EQ(error, "") << work.read("keys.demo");
    std::string taken;
    for (const auto& k : demo.keys)
        taken += std::to_string(k.key.code) + "," + std::to_string(k.key.scan) + " ";
    // The spaces that reached the prompt and the menu, then the keys.
    while (taken.rfind("32,57 ", 0) == 0)
        taken.erase(0, 6);
    EXPECT_EQ(taken, "97,0 65,0 66,0 0,75 0,75 0,77 0,71 0,60 0,133 9,15 8,14 33,0 ");

    // The same run headless, from the demo alone.
    zax::Options o;
    o.dir = game.path.string();
    o.headless = true;
    o.play = file("keys.demo");
    o.endState = file("headless.txt");
    ASSERT_EQ(zax::runHeadless(o), 0);
    auto window = fixture::readState(file("window.txt"));
    auto headless = fixture::readState(file("headless.txt"));
    ASSERT_FALSE(window.empty());
    for (auto* state : {&window, &headless}) {
        state->erase("time");
        state->erase("frame");
    }
    EXPECT_EQ(window, headless);
}

TEST_F(SdlWindow, NoDisplayIsOneClearLineAndStatus2) {
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 '" +
        std::string(ZAX_GAME_EXE) + "' --dir '" + game.path.string() + "' >'" + file("out.txt") +
        "' 2>'" + file("err.txt") + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::string err = work.read("err.txt");
    EXPECT_EQ(err.rfind("zaxball: cannot open a window", 0), 0u) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

} // namespace sdl_window_test
