// The window's picture layout and the audio callback's timeline, with no
// display or sound device needed.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_scaler.h"
#include "host/sdl/sdl_video.h"

namespace sdl_output_test {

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

TEST(SdlLayout, SoftwareRasterizersAreKnownByName) {
    EXPECT_TRUE(zax::isSoftwareRasterizer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(zax::isSoftwareRasterizer("softpipe"));
    EXPECT_FALSE(zax::isSoftwareRasterizer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(zax::isSoftwareRasterizer(nullptr));
}

TEST(SdlScaler, AxisMapsAreNearestForWholeFactorsAndSharpOtherwise) {
    // Twice: each source pixel twice, nothing mixed.
    auto twice = zax::sharpBilinear(4, 8);
    EXPECT_EQ(twice.first, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(twice.weight, (std::vector<std::uint16_t>(8, 0)));
    EXPECT_EQ(twice.factor, 2);
    // 2.4 times (200 rows shown as 480): rows enlarged 3 times, then 0.8.
    // Every output row is pure but one in 2.4 per source row that mixes
    // the two rows it straddles; no row mixes rows further apart.
    auto rows = zax::sharpBilinear(200, 480);
    EXPECT_EQ(rows.factor, 0);
    int mixed = 0;
    for (int y = 0; y < 480; ++y) {
        EXPECT_EQ(rows.first[y], y * 200 / 480) << y; // never off by a row
        if (rows.weight[y]) ++mixed;
    }
    EXPECT_LE(mixed, 200);
    EXPECT_GE(mixed, 150);
    // Whole source rows 0 and 199 reach the edges.
    EXPECT_EQ(rows.first[0], 0);
    EXPECT_EQ(rows.weight[0], 0);
    EXPECT_EQ(rows.first[479], 199);
    EXPECT_EQ(rows.weight[479], 0);
    // Smaller than the source: plain linear, in range.
    auto down = zax::sharpBilinear(200, 150);
    for (int y = 0; y < 150; ++y)
        EXPECT_LT(down.first[y] + (down.weight[y] ? 1 : 0), 200);
}

TEST(SdlScaler, ScalesRowsAndMixesChannelsSeparately) {
    zax::PixelImage image{2, 2, {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u}};
    auto xs = zax::sharpBilinear(2, 4), ys = zax::sharpBilinear(2, 3);
    std::vector<std::uint32_t> out(4 * 3, 0x12345678u);
    zax::scaleRows(image, xs, ys, 0, 3, out.data(), 4);
    // Row 0: source row 0, each pixel twice.
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
    // Row 1 straddles both source rows: half of each, channel by channel.
    ASSERT_GT(ys.weight[1], 0);
    EXPECT_EQ(out[4], 0xFF00007Fu);
    EXPECT_EQ(out[7], 0xFFFF7F7Fu);
    // Row 2: source row 1.
    EXPECT_EQ(out[8], 0xFF0000FFu);
    EXPECT_EQ(out[11], 0xFFFF0000u);
    // Only the asked rows are drawn.
    std::vector<std::uint32_t> part(4 * 3, 7);
    zax::scaleRows(image, xs, ys, 2, 3, part.data(), 4);
    EXPECT_EQ(part[0], 7u);
    EXPECT_EQ(part[8], 0xFF0000FFu);
}

TEST(SdlScaler, OutputRunsAreTheOutputRowsThatShowChangedRows) {
    auto ys = zax::sharpBilinear(4, 10); // 2.5 times: some rows mix two
    EXPECT_TRUE(zax::outputRuns({false, false, false, false}, ys).empty());
    auto runs = zax::outputRuns({false, false, true, false}, ys);
    ASSERT_EQ(runs.size(), 1u);
    for (int y = 0; y < 10; ++y) {
        bool shows = ys.first[y] == 2 || (ys.weight[y] && ys.first[y] + 1 == 2);
        bool listed = y >= runs[0].first && y < runs[0].second;
        EXPECT_EQ(shows, listed) << y;
    }
    EXPECT_EQ(zax::outputRuns({true, false, false, true}, ys).size(), 2u);
}

TEST(SdlScaler, TrackerFindsRowsChangedByPixelsOrByThePalette) {
    zax::Screen s;
    zax::ScreenTracker tracker;
    s.mode = zax::ScreenMode::graphics;
    auto count = [](const std::vector<bool>& rows) {
        return std::count(rows.begin(), rows.end(), true);
    };
    EXPECT_EQ(count(tracker.changes(s)), 200); // the first time: all
    EXPECT_EQ(count(tracker.changes(s)), 0);
    s.frameBuffer[5 * 320 + 7] = 3;
    s.frameBuffer[9 * 320] = 252;
    s.frameBuffer[120 * 320 + 319] = 252;
    s.drawnRows[5] = s.drawnRows[9] = s.drawnRows[120] = true;
    s.drawnRows[60] = true; // drawn over with what was there: no change
    auto rows = tracker.changes(s);
    EXPECT_EQ(count(rows), 3);
    EXPECT_TRUE(rows[5] && rows[9] && rows[120]);
    EXPECT_EQ(std::count(s.drawnRows.begin(), s.drawnRows.end(), true), 0) << "marks taken";
    // Only marked rows are compared: the engine marks every row it writes.
    s.frameBuffer[30 * 320] = 9;
    EXPECT_EQ(count(tracker.changes(s)), 0);
    s.drawnRows[30] = true;
    EXPECT_TRUE(tracker.changes(s)[30]);
    // A glow colour changes: the rows drawn in it, and no others.
    s.palette[252] = {40, 10, 10};
    rows = tracker.changes(s);
    EXPECT_EQ(count(rows), 2);
    EXPECT_TRUE(rows[9] && rows[120]);
    // An entry no pixel uses changes nothing on the display.
    s.palette[77] = {1, 2, 3};
    EXPECT_EQ(count(tracker.changes(s)), 0);
    // The text screen: 400 rows, all at once.
    s.mode = zax::ScreenMode::text;
    EXPECT_EQ(count(tracker.changes(s)), 400);
    EXPECT_EQ(count(tracker.changes(s)), 0);
    s.textChars[100] = 'x';
    EXPECT_EQ(count(tracker.changes(s)), 400);
}

TEST(SdlScaler, OnlyTheMarkedRowsAreConverted) {
    zax::Screen s;
    s.mode = zax::ScreenMode::graphics;
    s.palette[1] = {63, 63, 63};
    zax::PixelPacker packer;
    zax::PixelImage image;
    zax::screenPixels(s, packer, image);
    s.frameBuffer[0] = 1;
    s.frameBuffer[320] = 1;
    std::vector<bool> rows(200, false);
    rows[1] = true;
    zax::screenPixels(s, packer, image, &rows);
    EXPECT_EQ(image.pixels[0], 0xFF000000u); // row 0 not marked: as before
    EXPECT_EQ(image.pixels[320], 0xFFFFFFFFu);
}

TEST(SdlScaler, ScreenPixelsThroughThePaletteInTheDisplaysFormat) {
    zax::Screen s;
    s.mode = zax::ScreenMode::graphics;
    s.palette[5] = {63, 32, 0};
    s.frameBuffer[321] = 5;
    zax::PixelPacker bgr{0, 8, 16, 0xFF000000u};
    zax::PixelImage out;
    zax::screenPixels(s, bgr, out);
    ASSERT_EQ(out.width, 320);
    ASSERT_EQ(out.height, 200);
    EXPECT_EQ(out.pixels[321], 0xFF0082FFu); // 63 -> 255, 32 -> 130, in B G R order
    EXPECT_EQ(out.pixels[0], 0xFF000000u);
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

// A callback that comes more than a block later than the timeline expects
// finds the device played dry: that is what the stats count as underruns.
TEST(SdlAudioTimeline, LatenessBeyondABlockMarksAnUnderrun) {
    zax::AudioTimeline t;
    t.rate = 48000;
    const int frames = 128;
    const double block = frames / 48000.0;
    EXPECT_EQ(t.atCallback(1.0, 0, frames), 0.0);
    for (int i = 1; i <= 100; ++i) {
        double late = t.atCallback(1.0 + i * block + ((i % 3) - 1) * 0.0015, frames * i, frames);
        ASSERT_LT(late, block) << i;
    }
    // The scheduler kept the callback away for 7 ms.
    EXPECT_GT(t.atCallback(1.0 + 101 * block + 0.007, frames * 101, frames), block);
    // A stall longer than the resync is late too, and the next is on time.
    EXPECT_GT(t.atCallback(1.0 + 102 * block + 0.3, frames * 102, frames), block);
    EXPECT_LT(t.atCallback(1.0 + 103 * block + 0.3, frames * 103, frames), 0.001);
}

} // namespace sdl_output_test
