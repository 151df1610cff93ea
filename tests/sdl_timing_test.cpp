// When the real game in a window on a virtual X display shows what it drew:
// the window's lines in the stats file against the times of the keys in
// its recording. No figure of speed is checked here, only which refresh
// period a picture went out in; the figures are the window bench's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "host/demo.h"
#include "host/sdl/sdl_pacing.h"
#include "window_fixture.h"

namespace sdl_timing_test {

using zax::ShowPacer;

struct StatsLine {
    double time;
    std::string where, picture;
};

std::vector<StatsLine> readStats(const std::string& text) {
    std::vector<StatsLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        StatsLine l;
        double interval;
        if (words >> l.time >> interval >> l.where >> l.picture) lines.push_back(l);
    }
    return lines;
}

class SdlTiming : public window::Test {};

// Help pages turned in the menu, a two-player game paused and resumed: each
// key's new picture goes out in the refresh period the key was taken in
// (or, when that period had sent one already, the next), not a refresh
// after the last picture. The window draws on the processor, with no GL
// library loaded, in few threads.
TEST_F(SdlTiming, ChangedScreenGoesOutInTheKeysPeriodWithoutGl) {
    // Each key waits for the picture the one before it brought.
    std::ostringstream script;
    script << "'" << ZAX_GAME_EXE << "' --dir '" << game.path.string()
           << "' --scale 1 --seed 3 --stats stats.txt --record keys.demo >out.txt 2>err.txt &\n"
           << "pid=$!\n"
           << "waitwindow '^Zaxball$'\n"
           << "waitprompt s; send keys.demo space; waitmenu s\n"
           << "for k in 5 space space space space space 2 p space p space; do\n"
           << "    photo root before; send keys.demo $k; changed root s before\n"
           << "done\n"
           << "cat /proc/$pid/maps >maps.txt; cat /proc/$pid/status >status-proc.txt\n"
           << "kill -TERM $pid; wait $pid; echo $? >status.txt\n";
    ASSERT_EQ(drive(script.str()), 0) << work.read("drive.txt");
    ASSERT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");

    // No GL library, no software rasterizer and its threads.
    std::string maps = work.read("maps.txt");
    ASSERT_NE(maps.find("libSDL2"), std::string::npos);
    for (const char* gl : {"libGL", "libEGL", "_dri.so", "libgallium", "swrast", "llvmpipe"})
        EXPECT_EQ(maps.find(gl), std::string::npos) << gl;
    std::string status = work.read("status-proc.txt");
    std::size_t threads = status.find("Threads:");
    ASSERT_NE(threads, std::string::npos);
    EXPECT_LE(std::atoi(status.c_str() + threads + 8), 4) << status;

    // At most one line a refresh period.
    std::vector<StatsLine> lines = readStats(work.read("stats.txt"));
    ASSERT_GT(lines.size(), 300u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_LT(ShowPacer::periodAt(lines[i - 1].time), ShowPacer::periodAt(lines[i].time))
            << "line " << i;

    std::string error;
    zax::Demo demo = zax::parseDemo(work.read("keys.demo"), error);
    ASSERT_EQ(error, "");
    // The keys after the one that left the title: 5, five spaces, 2, p,
    // space, p, space; each one changes the screen.
    std::vector<double> keyTimes;
    for (const zax::DemoKey& k : demo.keys)
        keyTimes.push_back(k.time);
    ASSERT_GE(keyTimes.size(), 12u);
    keyTimes.erase(keyTimes.begin(), keyTimes.end() - 11);
    int samePeriod = 0;
    for (double t : keyTimes) {
        auto shown = std::find_if(lines.begin(), lines.end(), [&](const StatsLine& l) {
            return l.time >= t && l.picture == "picture";
        });
        ASSERT_NE(shown, lines.end()) << "key at " << t;
        long after = ShowPacer::periodAt(shown->time) - ShowPacer::periodAt(t);
        EXPECT_LE(after, 2) << "key at " << t << " shown at " << shown->time;
        if (after == 0) ++samePeriod;
    }
    // A busy machine may hold back a wake-up now and then. (Pictures shown
    // only at the next retrace put every key of play a period late.)
    EXPECT_GE(samePeriod, 10) << work.read("keys.demo");
}

} // namespace sdl_timing_test
