// When the window shows the screen: on the fixed refresh timeline, at most
// one picture a period, a change at the first chance. Simulated clocks, no
// display needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/sdl/sdl_pacing.h"
#include "video/retrace.h"
#include "video/screen.h"

namespace sdl_pacing_test {

using zax::ShowLog;
using zax::ShowPacer;

const double period = 1.0 / zax::refreshRate;

struct LogLine {
    double time, interval;
    std::string where, picture;
};

std::vector<LogLine> readLog(std::FILE* f) {
    std::rewind(f);
    std::vector<LogLine> lines;
    char where[16], picture[16];
    LogLine l;
    while (std::fscanf(f, "%lf %lf %15s %15s", &l.time, &l.interval, where, picture) == 4) {
        l.where = where;
        l.picture = picture;
        lines.push_back(l);
    }
    return lines;
}

// A loop waiting for a key wakes at each period start however late each
// wake-up is: late wakes do not add up, and every period is looked at once.
TEST(SdlPacing, KeyWaitsWakeOnTheFixedTimeline) {
    struct Case {
        const char* name;
        double lateness[4]; // cycled through, in seconds
    };
    const Case cases[] = {
        {"on time (to the microsecond of the log)", {1e-6, 1e-6, 1e-6, 1e-6}},
        {"late by a little", {0.0003, 0.0011, 0.0002, 0.002}},
        {"late by most of a period", {0.013, 0.0001, 0.012, 0.009}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = std::tmpfile();
        ShowLog log;
        log.out = f;
        double t = 10.0003;
        const long first = ShowPacer::periodAt(t);
        const int waits = 700; // ten seconds
        for (int i = 0; i < waits; ++i) {
            double target = ShowPacer::nextPeriodStart(t);
            t = target + c.lateness[i % 4];
            log.looked(t, "poll", false);
        }
        log.flush();
        std::vector<LogLine> lines = readLog(f);
        std::fclose(f);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(waits));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            long k = ShowPacer::periodAt(lines[i].time);
            ASSERT_EQ(k, first + 1 + static_cast<long>(i));
            EXPECT_NEAR(lines[i].time - ShowPacer::periodStart(k), c.lateness[i % 4], 1e-6);
        }
        // Only the first and last wake's lateness move the rate.
        double rate = (lines.size() - 1) / (lines.back().time - lines.front().time);
        EXPECT_NEAR(rate, zax::refreshRate, 0.05);
    }
}

// A frame drawn and offered early in a period goes out at once; a second
// one in the same period waits for the next period's start.
TEST(SdlPacing, OnePictureAPeriodAndAChangeAtTheFirstChance) {
    ShowPacer pacer;
    const double k = 500 * period;
    struct Step {
        double at;
        bool maySend;
    };
    const Step steps[] = {
        {k + 0.0001, true},         // the first chance of period 500
        {k + 0.005, false},         // a second picture in it waits
        {k + period - 1e-5, false}, // to the very end
        {k + period, true},         // until the next period starts
        {k + 2.5 * period, true},   // a period that sent nothing sends at once
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        ASSERT_EQ(pacer.maySend(s.at), s.maySend);
        if (s.maySend) pacer.sent(s.at);
    }
    // A wait ends early at the next period start, or at its own end.
    EXPECT_DOUBLE_EQ(ShowPacer::wakeFor(k + 0.001, k + 1.0), k + period);
    EXPECT_DOUBLE_EQ(ShowPacer::wakeFor(k + 0.001, k + 0.004), k + 0.004);
}

// A game's frame: the retrace, the key read, the frame drawn from it, and a
// wait. A picture held over from the period before goes out at the retrace
// without taking the new period, so that the frame drawn from the key read
// goes out at once too, rather than every frame after a period late.
TEST(SdlPacing, APictureSentAtTheRetraceLeavesItsPeriodOpen) {
    ShowPacer pacer;
    const double k = 700 * period;
    // Period 699: a picture at a key read (the arena), then the first
    // frame, which waits.
    ASSERT_TRUE(pacer.maySend(k - 0.008));
    pacer.sent(k - 0.008);
    ASSERT_FALSE(pacer.maySend(k - 0.007));
    // Period 700: the held frame at the retrace, the next frame at once.
    ASSERT_TRUE(pacer.maySend(k + 0.00001));
    pacer.sent(k + 0.00001, true);
    ASSERT_TRUE(pacer.maySend(k + 0.0002));
    pacer.sent(k + 0.0002);
    // And then one picture a period again.
    EXPECT_FALSE(pacer.maySend(k + 0.003));
    EXPECT_FALSE(pacer.maySend(k + period - 1e-5));
    EXPECT_TRUE(pacer.maySend(k + period + 0.0002));
}

// One line a period: the time its picture went out, else its first look.
TEST(SdlPacing, StatsLineIsThePeriodsPictureOrItsFirstLook) {
    std::FILE* f = std::tmpfile();
    ShowLog log;
    log.out = f;
    const double k = 100 * period;
    log.looked(k + 0.0001, "retrace", false);
    log.looked(k + 0.0012, "wait", true); // the frame drawn after the retrace
    log.looked(k + 0.0020, "wait", false);
    log.looked(k + period + 0.0002, "poll", false);
    log.looked(k + period + 0.0030, "poll", false);
    log.looked(k + 3 * period + 0.0004, "poll", true);
    log.flush();
    std::vector<LogLine> lines = readLog(f);
    std::fclose(f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[0].time, k + 0.0012, 1e-6);
    EXPECT_EQ(lines[0].where + " " + lines[0].picture, "wait picture");
    EXPECT_EQ(lines[0].interval, 0.0);
    EXPECT_NEAR(lines[1].time, k + period + 0.0002, 1e-6);
    EXPECT_EQ(lines[1].where + " " + lines[1].picture, "poll same");
    EXPECT_NEAR(lines[1].interval, period - 0.0010, 1e-6);
    EXPECT_EQ(lines[2].where + " " + lines[2].picture, "poll picture");
    EXPECT_NEAR(lines[2].interval, 2 * period + 0.0002, 1e-6);
}

} // namespace sdl_pacing_test
