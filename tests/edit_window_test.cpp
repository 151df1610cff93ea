// The editor in a window on a virtual X display: the mouse and keys from
// xdotool, the window photographed with ImageMagick's import. Runs only
// where those tools are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "level_file.h"
#include "window_fixture.h"

namespace edit_window_test {

using namespace zax::edit;
namespace fs = std::filesystem;

struct Picture : window::Picture {
    // Pixels in the canvas rows [y1, y2) (the window is at scale 2 with
    // 4:3 pixels: a canvas row is 2.4 window rows) that match.
    template <class Pred> int count(int y1, int y2, Pred pred) const {
        int n = 0;
        for (int y = y1 * 12 / 5; y < std::min(height, y2 * 12 / 5); ++y)
            for (int x = 0; x < width; ++x)
                n += pred(&rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
        return n;
    }
};

Picture readPpm(const std::string& path) {
    return Picture{window::readPpm(path)};
}

bool isTrapColour(const std::uint8_t* p) {
    return p[0] > 200 && p[1] < 60 && p[2] > 200;
}
bool isPromptEdge(const std::uint8_t* p) {
    return p[0] > 230 && p[1] > 200 && p[1] < 240 && p[2] < 90;
}

// Shell helpers for the editor's window at scale 2: at X Y is canvas pixel
// (X, Y) in the window; k KEY... types into it and c X Y clicks there, each
// waiting until the window shows a change. The editor handles events in
// the order they come, so later waits see the effect of all before them.
const char* const helpers =
    "at() { echo $(( $1 * 2 + 1 )) $(( $2 * 12 / 5 + 1 )); }\n"
    "k() { for _key in \"$@\"; do photo $id before; xdotool key --window $id \"$_key\"; "
    "changed $id after before; done; }\n"
    "c() { photo $id before; xdotool mousemove --window $id $(at $1 $2) click 1; "
    "changed $id after before; }\n"
    // The frame of a prompt in the canvas rows 70 to 130: what waitcolour
    // and waitnocolour need to see it come and go.
    "promptbox() { echo \"$id $1 rgb(255,220,60) $2 9999x144+0+168\"; }\n";

class EditWindow : public window::Test {
  protected:
    // Runs the editor on level "mine" with the lines of `drive` acting on it.
    void run(const std::string& drive) {
        std::ostringstream script;
        script << helpers << "'" << ZAX_EDIT_EXE << "' --dir '" << game.path.string()
               << "' --game '" << ZAX_GAME_EXE << "' --scale 2 mine >out.txt 2>err.txt &\n"
               << "pid=$!\n"
               << "waitwindow 'level editor'; id=$win; still $id start\n"
               << drive << "wait $pid; echo $? >status.txt\n";
        ASSERT_EQ(window::Test::drive(script.str()), 0) << work.read("drive.txt");
        EXPECT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");
    }
};

TEST_F(EditWindow, PaintMirrorUndoWallStyleSaveTrapAndTheUnsavedPrompt) {
    run("k 2\n"                    // steel
        "c 30 50\nc 50 50\n"       // cells (0,0) and (1,0)
        "k ctrl+z ctrl+y ctrl+z\n" // (1,0) undone, redone, undone
        "k m\n"                    // mirror on
        "photo $id before; xdotool mousemove --window $id $(at 30 170) mousedown 1"
        "$(for x in 40 50 60 70 80 90 100 110 120 130 140 150; do "
        "echo \" mousemove --window $id $(at $x 170)\"; done) mouseup 1; "
        "changed $id after before\n" // row 6 across, both halves
        "k w w\n"                    // wall style 2
        "c 150 100\n"                // a serve cell: refused
        "xdotool key --window $id ctrl+s; waitline saved out.txt; waitline 'check: trap' out.txt\n"
        "waitcolour $id saved 'rgb(255,0,255)' 300\n" // the trap's paths drawn
        "c 250 90\n"                                  // an unsaved change
        "xdotool key --window $id Escape; waitcolour $(promptbox prompt 500)\n"
        "xdotool key --window $id Escape; waitnocolour $(promptbox editing 10)\n" // editing again
        "xdotool key --window $id Escape n\n"); // asked again; discard

    Level want;
    want.wallStyle = 2;
    want.at(0, 0) = 2;
    for (int column = 0; column < columns; ++column)
        want.at(column, 6) = 2;
    std::string error;
    auto saved = readLevel(game.path / "mine.zxb", error);
    ASSERT_TRUE(saved) << error << work.read("out.txt");
    EXPECT_EQ(*saved, want) << formatLevel(*saved);
    EXPECT_FALSE(fs::exists(game.path / "mine.zxb.autosave")); // discarded

    std::string out = work.read("out.txt");
    EXPECT_NE(out.find("check: trap"), std::string::npos) << out;
    EXPECT_NE(out.find("mine.zxb (it has a trap)"), std::string::npos) << out;

    // The trap's paths in their colour over the arena; the prompt's frame
    // only while it asks.
    Picture shot = readPpm(file("saved.ppm")), prompt = readPpm(file("prompt.ppm")),
            editing = readPpm(file("editing.ppm"));
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 624);
    EXPECT_GT(shot.count(20, 200, isTrapColour), 200);
    EXPECT_GT(shot.count(239, 247, isTrapColour), 100); // "TRAP: ..." on the status lines
    EXPECT_LT(shot.count(70, 130, isPromptEdge), 10);
    EXPECT_GT(prompt.count(70, 130, isPromptEdge), 500);
    EXPECT_LT(editing.count(70, 130, isPromptEdge), 10);
}

TEST_F(EditWindow, TestPlayRunsTheGameOnTheLevelAndComesBack) {
    std::vector<int> cells(98, 0);
    cells[0] = 5;
    game.write("mine.zxb", fixture::levelText(1, cells));
    run("xdotool key --window $id F5; waitline 'play: started' out.txt\n"
        // The game's window once it shows the level: the walls and the block
        // in grey in the grid's top rows.
        "waitwindow '^Zaxball$'; gid=$win\n"
        "waitcolour $gid game 'rgb(170,170,170)' 5000 9999x48+0+96\n"
        // Esc ends the game at once: the final score, white on black.
        "xdotool key --window $gid Escape\n"
        "scores() { photo $gid score && [ $(pixels score 'rgb(170,170,170)') = 0 ] && "
        "[ $(pixels score 'rgb(255,255,255)') -gt 100 ]; }\n"
        "waiton scores\n"
        "xdotool key --window $gid space; waitline 'play: over' out.txt\n"
        "xdotool key --window $id Escape\n");
    std::string out = work.read("out.txt");
    EXPECT_NE(out.find("play: started, 1 player\n"), std::string::npos) << out;
    EXPECT_NE(out.find("play: over, status 0\n"), std::string::npos) << out;
    // The game showed the level: its block in grey at the top-left of the grid.
    Picture shown = readPpm(file("game.ppm"));
    ASSERT_GT(shown.width, 0);
    EXPECT_GT(shown.count(
                  40, 60,
                  [](const std::uint8_t* p) { return p[0] == 170 && p[1] == 170 && p[2] == 170; }),
              100);
    // Its level file is gone with it; the level itself is untouched.
    for (const auto& entry : fs::directory_iterator(game.path))
        EXPECT_EQ(entry.path().filename().string().find(".zaxball-edit-play"), std::string::npos);
    EXPECT_EQ(game.read("mine.zxb"), fixture::levelText(1, cells));
}

} // namespace edit_window_test

namespace edit_window_test {

// The PNG's size from its header.
std::pair<int, int> pngSize(const std::string& bytes) {
    auto be = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) << 24 |
                                static_cast<unsigned char>(bytes[at + 1]) << 16 |
                                static_cast<unsigned char>(bytes[at + 2]) << 8 |
                                static_cast<unsigned char>(bytes[at + 3]));
    };
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    return {be(16), be(20)};
}

// Ended from outside in the middle of a stroke (the button still down, so
// the autosave is not yet written): SIGTERM (as `timeout` and service
// managers send) and SIGHUP from a closed terminal both write the unsaved work to the autosave and
// end the editor, without waiting at its quit prompt.
TEST_F(EditWindow, SigtermAndSighupKeepTheUnsavedWorkAndEnd) {
    struct Case {
        const char* what;
        const char* end; // what ends it once the change is made
        const char* status;
    } cases[] = {
        // 128 + the signal's number.
        {"SIGTERM", "kill -s TERM $pid\n", "143\n"},
        {"SIGHUP", "kill -s HUP $pid\n", "129\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(game.path / "mine.zxb.autosave", ec);
        std::ostringstream script;
        script << helpers << "'" << ZAX_EDIT_EXE << "' --dir '" << game.path.string()
               << "' --game '" << ZAX_GAME_EXE << "' --scale 2 mine >out.txt 2>err.txt &\n"
               << "pid=$!\n"
               << "waitwindow 'level editor'; id=$win; still $id start\n"
               << "k 2\n"
               << "xdotool mousemove --window $id $(at 30 50) mousedown 1 "
                  "mousemove --window $id $(at 50 50) mousemove --window $id $(at 70 50)\n"
               // The change is in when its check has been reported.
               << "for i in $(seq 1 300); do [ $(grep -c '^check:' out.txt) -ge 2 ] && break; "
                  "kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
               << c.end << "wait $pid; echo $? >status.txt\n";
        // The editor may end before the drive's last waits: the status is what counts.
        window::Test::drive(script.str());
        std::string out = work.read("out.txt");
        std::string status = work.read("status.txt");
        EXPECT_EQ(status, c.status) << work.read("err.txt");
        EXPECT_NE(out.find("unsaved changes kept in"), std::string::npos) << out;
        ASSERT_TRUE(fs::exists(game.path / "mine.zxb.autosave")) << out;
        std::string why;
        auto kept = readLevel(game.path / "mine.zxb.autosave", why);
        ASSERT_TRUE(kept) << why;
        EXPECT_EQ(kept->at(0, 0), 2) << formatLevel(*kept);
        EXPECT_FALSE(fs::exists(game.path / "mine.zxb")); // never saved
    }
}

TEST(EditWithoutDisplay, SaysSoOrDrawsThePictureAsked) {
    fixture::TempDir game;
    fixture::writeGameFiles(game);
    auto run = [&](const std::string& args) {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                              "ASAN_OPTIONS=detect_leaks=0 timeout 60 '" +
                              std::string(ZAX_EDIT_EXE) + "' --dir '" + game.path.string() + "' " +
                              args + " >'" + (game.path / "out.txt").string() + "' 2>'" +
                              (game.path / "err.txt").string() + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("mine"), 2);
    EXPECT_NE(game.read("err.txt").find("cannot open a window"), std::string::npos)
        << game.read("err.txt");
    EXPECT_EQ(run("--shot '" + (game.path / "shot.png").string() + "' level1"), 0)
        << game.read("err.txt");
    EXPECT_EQ(pngSize(game.read("shot.png")), std::make_pair(640, 624));
    EXPECT_NE(game.read("out.txt").find("check: "), std::string::npos);
    EXPECT_EQ(run("'bad name'"), 2);
    EXPECT_NE(game.read("err.txt").find("cannot be typed in the game's menu"), std::string::npos);
    game.write("short.zxb", "1 2");
    EXPECT_EQ(run("--shot x.png short"), 1);
    EXPECT_NE(game.read("err.txt").find("ends after 2 of its 99 numbers"), std::string::npos)
        << game.read("err.txt");
}

} // namespace edit_window_test
