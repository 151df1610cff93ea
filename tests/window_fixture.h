#pragma once
// What the tests of real windows on a virtual X display share: a display of
// their own, shell helpers that wait for what a step causes, and a
// photograph read back.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace window {

bool haveTool(const std::string& name);

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// A binary PPM as ImageMagick writes it; empty when it is anything else.
Picture readPpm(const std::string& path);

// A virtual X server of its own. Xvfb picks a display number nobody holds
// and says it once it takes connections, so tests started at once (ctest -j,
// other users of the machine) never share one. It listens on the abstract
// socket alone, which the X libraries try first.
class Display {
  public:
    explicit Display(const std::string& screen, const std::string& log);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    const std::string& name() const { return display; } // ":N"; empty when it did not start
  private:
    pid_t pid = -1;
    std::string display;
};

// Shell functions for the drive scripts. Every wait is bounded by $limit
// seconds and, when it gives up, says what it waited for and exits 3 (with
// ZAX_KEEP_WINDOW_FILES=DIR set, leaving a copy of its files in DIR).
//   waiton CMD...        runs CMD until it succeeds
//   haveline PAT FILE    FILE has a line matching PAT
//   waitline PAT FILE    waits for such a line
//   waitwindow NAME      sets $win to the first mapped window named NAME
//   photo WIN FILE       the window in FILE.png and FILE.ppm
//   pixels FILE COLOUR   how many pixels of FILE are COLOUR ("rgb(r,g,b)")
//   waitcolour WIN FILE COLOUR MIN   photographs WIN until MIN pixels are COLOUR
//   still WIN FILE       photographs WIN until two photographs in a row are
//                        the same and not black (a fade is over)
//   changed WIN FILE OLD photographs WIN until it differs from OLD.png
//   waitprompt FILE      photographs the display until the game's start-up
//                        is over: "Press any key.." in white over the title's
//                        grey (the white lines before the title are not it)
//   waitmenu FILE        ... until the menu is shown, its blue title drawn
//   keys FILE            how many keys a recording has taken so far
//   taken FILE N         waits until the recording has taken N keys
//   send FILE KEY...     sends each key to the focused window and waits
//                        until the game has taken it
extern const char* const shellHelpers;

// Skips when the X tools are missing; a game directory and a work directory.
class Test : public ::testing::Test {
  protected:
    fixture::TempDir game, work;
    void SetUp() override;
    std::string file(const std::string& name) const { return (work.path / name).string(); }
    // Runs `script` in the work directory, after the shell helpers, on a
    // display of its own with the sound off; stopped after `limitSeconds`.
    // Its output is in drive.txt. Returns the script's exit status.
    int drive(const std::string& script, const std::string& screen = "1024x768x24",
              int limitSeconds = 180);
};

} // namespace window
