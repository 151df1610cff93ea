// The window's picture layout and the audio callback's timeline, with no
// display or sound device needed.
#include <gtest/gtest.h>

#include "host/sdl_audio.h"
#include "host/sdl_video.h"

namespace {

struct LayoutCase {
    const char* name;
    int outW, outH, srcW, srcH;
    bool aspect;
    SDL_Rect dest;
    int prescaleX, prescaleY;
    bool filtered;
};

TEST(SdlLayout, PictureIsAWholeMultipleCentredWithBorders) {
    const LayoutCase cases[] = {
        {"2x with aspect", 640, 480, 320, 200, true, {0, 0, 640, 480}, 2, 3, true},
        {"3x with aspect", 960, 720, 320, 200, true, {0, 0, 960, 720}, 3, 4, true},
        {"5x with aspect: rows exactly 6 pixels",
         1600,
         1200,
         320,
         200,
         true,
         {0, 0, 1600, 1200},
         5,
         6,
         false},
        {"2x square pixels", 640, 400, 320, 200, false, {0, 0, 640, 400}, 2, 2, false},
        {"wide window: borders left and right",
         1920,
         1080,
         320,
         200,
         true,
         {320, 60, 1280, 960},
         4,
         5,
         true},
        {"odd window: largest multiple",
         1000,
         700,
         320,
         200,
         true,
         {180, 110, 640, 480},
         2,
         3,
         true},
        {"square pixels in a 4:3 window",
         1024,
         768,
         320,
         200,
         false,
         {32, 84, 960, 600},
         3,
         3,
         false},
        {"text screen: same rectangle", 640, 480, 640, 400, true, {0, 0, 640, 480}, 1, 2, true},
        {"text screen square", 1280, 800, 640, 400, false, {0, 0, 1280, 800}, 2, 2, false},
        {"smaller than 1x: fitted", 300, 300, 320, 200, true, {0, 37, 300, 225}, 1, 2, true},
        {"high-DPI drawable, twice the points",
         1280,
         960,
         320,
         200,
         true,
         {0, 0, 1280, 960},
         4,
         5,
         true},
    };
    for (const auto& c : cases) {
        auto l = zax::layoutPicture(c.outW, c.outH, c.srcW, c.srcH, c.aspect);
        EXPECT_EQ(l.dest.x, c.dest.x) << c.name;
        EXPECT_EQ(l.dest.y, c.dest.y) << c.name;
        EXPECT_EQ(l.dest.w, c.dest.w) << c.name;
        EXPECT_EQ(l.dest.h, c.dest.h) << c.name;
        EXPECT_EQ(l.filtered, c.filtered) << c.name;
        if (c.filtered) {
            EXPECT_EQ(l.prescaleX, c.prescaleX) << c.name;
            EXPECT_EQ(l.prescaleY, c.prescaleY) << c.name;
            // The nearest-neighbour step reaches at least the final size.
            EXPECT_GE(c.srcW * l.prescaleX, l.dest.w) << c.name;
            EXPECT_GE(c.srcH * l.prescaleY, l.dest.h) << c.name;
        }
    }
}

TEST(SdlLayout, DefaultScaleFitsTheDesktop) {
    EXPECT_EQ(zax::fittingScale(1024, 768, true), 2);  // 640 x 480
    EXPECT_EQ(zax::fittingScale(1024, 768, false), 3); // 960 x 600
    EXPECT_EQ(zax::fittingScale(1920, 1040, true), 4); // 1280 x 960
    EXPECT_EQ(zax::fittingScale(3840, 2100, true), 8);
    EXPECT_EQ(zax::fittingScale(320, 200, true), 1); // never below 1
}

TEST(SdlAudioTimeline, WriteMadeAtACallbackLandsAtTheNextBlock) {
    zax::AudioTimeline t;
    t.rate = 48000;
    t.atCallback(10.0, 0, 256);
    EXPECT_NEAR(t.deviceTime(10.0) * 48000, 256, 1e-6);
    // A write made half a block before the callback lands half way in.
    EXPECT_NEAR(t.deviceTime(10.0 - 128.0 / 48000) * 48000, 128, 1e-6);
}

TEST(SdlAudioTimeline, JitterIsSmoothedAndAStallResyncs) {
    zax::AudioTimeline t;
    t.rate = 48000;
    const double block = 256.0 / 48000;
    t.atCallback(1.0, 0, 256);
    double anchor = t.anchor;
    // Callbacks a millisecond early or late move the timeline by little.
    for (int i = 1; i <= 200; ++i)
        t.atCallback(1.0 + i * block + ((i % 2) ? 0.001 : -0.001), 256 * i, 256);
    EXPECT_NEAR(t.anchor, anchor, 0.0003);
    // The device clock runs 0.1 % slow: the timeline follows it.
    for (int i = 201; i <= 2000; ++i)
        t.atCallback(1.0 + i * block * 1.001, 256 * i, 256);
    double expected = 1.0 + 2000 * block * 1.001 - 2001 * block;
    EXPECT_NEAR(t.anchor, expected, 0.0005);
    // A stall of a quarter second is taken at once.
    t.atCallback(1.0 + 2001 * block * 1.001 + 0.25, 256 * 2001, 256);
    EXPECT_NEAR(t.anchor, 1.0 + 2001 * block * 1.001 + 0.25 - 2002 * block, 1e-9);
}

} // namespace
