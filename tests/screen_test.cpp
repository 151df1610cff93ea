// The machine model: pixels, rectangles, sprites, text, keys, random numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "base/keyboard.h"
#include "base/random.h"
#include "base/rounding.h"
#include "engine_fixture.h"
#include "video/retrace.h"

namespace screen_test {

using fixture::EngineTest;
using zax::getPixel;

TEST(DefaultPalette, NamedEntriesAndRanges) {
    const auto& p = zax::defaultPalette();
    struct Entry {
        int index;
        zax::Rgb rgb;
    } named[] = {{0, {0, 0, 0}},     {1, {0, 0, 42}},    {2, {0, 42, 0}},   {4, {42, 0, 0}},
                 {10, {21, 63, 21}}, {15, {63, 63, 63}}, {32, {0, 0, 63}},  {40, {63, 0, 0}},
                 {41, {63, 16, 0}},  {42, {63, 31, 0}},  {43, {63, 47, 0}}, {105, {7, 0, 28}},
                 {120, {0, 28, 0}},  {195, {0, 16, 12}}};
    for (const auto& e : named)
        EXPECT_EQ(p[e.index], e.rgb) << e.index;
    // The loop stops at 30 because each step compares an entry with the one after it, so the last
    // pair is 30 and 31. Entry 32 is pure blue with no red and would break the rise.
    for (int i = 16; i < 31; ++i)
        EXPECT_LT(p[i].r, p[i + 1].r); // the grey ramp rises
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(p[i], (zax::Rgb{0, 0, 0}));
}

TEST_F(EngineTest, PixelsOffTheScreen) {
    EXPECT_EQ(getPixel(-1, 0), -1);
    EXPECT_EQ(getPixel(320, 5), -1);
    EXPECT_EQ(getPixel(0, 200), -1);
    // 63999 is 199 * 320 + 319, the last pixel of a buffer stored row by row.
    zax::screen.frameBuffer[63999] = 77;
    EXPECT_EQ(getPixel(319, 199), 77);
    zax::setPixel(-1, 0, 5); // nothing, no error
    zax::setPixel(320, 199, 5);
    // A write clamped to the nearest pixel, instead of dropped, would have put 5 here for (-1, 0).
    EXPECT_EQ(zax::screen.frameBuffer[0], 0);
}

TEST_F(EngineTest, FillRectOrdersCornersAndClips) {
    zax::fillRect(300, 119, 19, 99, 3);
    auto a = zax::screen.frameBuffer;
    // Cleared in between, so that the second fill cannot match by what the first left behind.
    zax::fillRect(0, 0, 319, 199, 0);
    zax::fillRect(19, 99, 300, 119, 3);
    EXPECT_EQ(a, zax::screen.frameBuffer);
    zax::fillRect(0, 0, 319, 199, 0);
    zax::fillRect(-10, -10, 5, 5, 4);
    int lit = 0;
    for (auto b : zax::screen.frameBuffer)
        lit += b == 4;
    // Both corners belong to the rectangle: -10..5 clips to 0..5, six columns by six rows.
    EXPECT_EQ(lit, 36);
    EXPECT_EQ(getPixel(5, 5), 4);
    zax::fillRect(400, 400, 500, 500, 4); // wholly off: nothing
}

TEST_F(EngineTest, DrawRectIsTheOutlineOnly) {
    zax::drawRect(0, 0, 319, 19, 9);
    int lit = 0;
    for (auto b : zax::screen.frameBuffer)
        lit += b == 9;
    // Two full rows of 320, then the two sides in rows 1 to 18 only, so that no corner is counted
    // twice.
    EXPECT_EQ(lit, 320 * 2 + 18 * 2);
    EXPECT_EQ(getPixel(0, 10), 9);
    EXPECT_EQ(getPixel(1, 10), 0);
}

// A 20 by 20 sprite at (300, 180) ends exactly at (319, 199). One pixel further either way, or a
// negative corner, is an error, not a clip as with fillRect.
TEST_F(EngineTest, PutSpriteFitsOrRaisesError5) {
    auto block = solid(20, 20, 6);
    zax::putSprite(300, 180, block);
    EXPECT_EQ(getPixel(319, 199), 6);
    for (auto [x, y] : {std::pair{301, 180}, {300, 181}, {-1, 0}}) {
        zax::fillRect(0, 0, 319, 199, 0);
        int status = exitStatusOf([&] { zax::putSprite(x, y, block); });
        EXPECT_EQ(status, 1);
        // The message takes 64 columns on one row, more than the 40 of graphics mode. The 5 has a
        // blank on each side, the form writeNumber gives.
        EXPECT_EQ(zax::screenTextRows()[0].substr(0, 64),
                  "An unexpected program error has occured.  The error code was: 5 ");
        // The next round's fillRect runs outside exitStatusOf and would itself raise error 5 in
        // text mode.
        zax::setGraphicsMode();
        host.keyWhenIdle = false;
    }
}

TEST_F(EngineTest, SpritesAreNeverTransparent) {
    zax::fillRect(0, 0, 319, 199, 8);
    zax::putSprite(10, 10, solid(5, 5, 0));
    EXPECT_EQ(getPixel(10, 10), 0);
    EXPECT_EQ(getPixel(14, 14), 0);
    // The sprite covers 10 to 14, so 15 is the first pixel left alone.
    EXPECT_EQ(getPixel(15, 15), 8);
}

TEST_F(EngineTest, CaptureCopiesTheRectangle) {
    zax::setPixel(3, 2, 44);
    // The corners come in reverse order and both count: 0..5 by 0..4 gives 6 by 5.
    auto s = zax::captureSprite(5, 4, 0, 0);
    EXPECT_EQ(s.width(), 6);
    EXPECT_EQ(s.height(), 5);
    // The pixels follow four leading bytes, row by row: x 3, y 2 in a width of 6 lies at 4 + 12 +
    // 3 = 19.
    EXPECT_EQ(s.bytes[4 + 2 * 6 + 3], 44);
}

TEST_F(EngineTest, DrawingInTextModeRaisesError5) {
    zax::setTextMode();
    EXPECT_EQ(exitStatusOf([] { zax::fillRect(0, 0, 1, 1, 1); }), 1);
    EXPECT_NE(zax::screenTextRows()[0].find("was: 5 "), std::string::npos);
}

TEST_F(EngineTest, CursorOutsideTheGridRaisesError5) {
    for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 41}}) {
        // Set anew for each pair, since column 41 is out of range only on the 40 column grid; the
        // 80 column text screen would accept it.
        zax::setGraphicsMode();
        EXPECT_EQ(exitStatusOf([&] { zax::setCursor(row, column); }), 1);
        host.keyWhenIdle = false;
    }
    zax::setTextMode();
    zax::setCursor(25, 80); // the text screen is 80 wide
}

TEST_F(EngineTest, TextRepaintsWholeCells) {
    zax::fillRect(0, 0, 319, 199, 9);
    zax::setTextColour(1);
    zax::setCursor(2, 2);
    zax::writeText("P1:");
    // Cells are 8 by 8 pixels and count from 1, so row 2, columns 2 to 4 cover y 8..15 and x
    // 8..31. None of the old colour 9 may remain there, while the pixels just beside keep it.
    for (int y = 8; y <= 15; ++y)
        for (int x = 8; x <= 31; ++x)
            EXPECT_TRUE(getPixel(x, y) == 0 || getPixel(x, y) == 1);
    EXPECT_EQ(getPixel(7, 8), 9);
    EXPECT_EQ(getPixel(32, 8), 9);
    EXPECT_EQ(zax::screenTextRows()[1].substr(1, 3), "P1:");
    EXPECT_EQ(zax::screen.cursorColumn, 5);
}

// writeNumber puts a blank or a minus before the digits and a blank after them; writeField pads on
// the left to the given width and adds nothing behind.
TEST_F(EngineTest, NumberFormats) {
    struct Case {
        void (*write)();
        const char* text;
    } cases[] = {
        {[] { zax::writeNumber(3); }, " 3 "},   {[] { zax::writeNumber(-12); }, "-12 "},
        {[] { zax::writeNumber(0); }, " 0 "},   {[] { zax::writeNumber(655000L); }, " 655000 "},
        {[] { zax::writeField(3, 3); }, "  3"}, {[] { zax::writeField(0, 2); }, " 0"},
        {[] { zax::writeField(12, 2); }, "12"}, {[] { zax::writeField(7, 5); }, "    7"},
    };
    for (const auto& c : cases) {
        zax::clearScreen();
        zax::setCursor(1, 1);
        // The brackets make leading and trailing blanks part of the comparison.
        zax::writeText("[");
        c.write();
        zax::writeText("]");
        EXPECT_EQ(zax::screenTextRows()[0].substr(0, std::strlen(c.text) + 2),
                  std::string("[") + c.text + "]");
    }
}

TEST_F(EngineTest, LongTextWrapsBeforeItStarts) {
    // Columns 35 to 40 leave room for six characters. The ten do not fit, so the whole text moves
    // to the next row instead of being split.
    zax::setCursor(5, 35);
    zax::writeText("0123456789");
    EXPECT_EQ(zax::screen.cursorRow, 6);
    EXPECT_EQ(zax::screenTextRows()[5].substr(0, 10), "0123456789");
    // A row written exactly full, then a line break, moves down one row only.
    zax::setCursor(8, 1);
    zax::writeLine(std::string(40, 'x'));
    EXPECT_EQ(zax::screen.cursorRow, 9);
    EXPECT_EQ(zax::screen.cursorColumn, 1);
    // The trailing blank of a number counts in the room test.
    zax::setCursor(10, 37);
    zax::writeNumber(12); // " 12 " needs 4 columns; 37..40 hold it
    // The row is now full, yet the cursor stays on it until something more is written.
    EXPECT_EQ(zax::screen.cursorRow, 10);
    zax::writeNumber(1);
    EXPECT_EQ(zax::screen.cursorRow, 11);
}

TEST_F(EngineTest, TextModeHoldsEightyColumns) {
    zax::setTextMode();
    zax::setTextColour(12);
    zax::writeLine(std::string(80, 'a'));
    EXPECT_EQ(zax::screen.cursorRow, 2);
    EXPECT_EQ(zax::screenTextRows()[0], std::string(80, 'a'));
    EXPECT_EQ(zax::screen.textColours[79], 12);
}

TEST_F(EngineTest, KeysOrdinaryAndExtended) {
    EXPECT_EQ(zax::readKey(), "");
    zax::pushKey({0, 75});
    zax::pushKey({'a', 30});
    // The length is given because a plain literal would end at the zero byte. Scan code 75 is the
    // letter K; for an ordinary key the scan code is dropped.
    EXPECT_EQ(zax::readKey(), std::string("\0K", 2));
    EXPECT_EQ(zax::readKey(), "a");
    zax::pushKey({0, 80});
    EXPECT_EQ(zax::waitKey(), '\0');
    EXPECT_EQ(zax::waitKey(), 'P'); // the kept scan code, without a new key
    EXPECT_EQ(zax::keyQueue.keyCount, 0);
}

TEST_F(EngineTest, QueueHoldsFifteenKeys) {
    for (int i = 0; i < 20; ++i)
        zax::pushKey({static_cast<std::uint8_t>('a' + i), 0});
    std::string got;
    for (std::string k; !(k = zax::readKey()).empty();)
        got += k;
    // The first fifteen of the twenty are kept, a to o; keys pushed onto a full queue are lost.
    EXPECT_EQ(got, "abcdefghijklmno");
}

TEST_F(EngineTest, SleepOrKeyLeavesTheKey) {
    zax::sleepOrKey(2.0);
    EXPECT_NEAR(host.t, 2.0, 0.002);
    zax::pushKey({'x', 0});
    double before = host.t;
    zax::sleepOrKey(30.0);
    // A key already waiting ends the sleep before the clock moves at all, and stays queued for
    // readKey.
    EXPECT_EQ(host.t, before);
    EXPECT_EQ(zax::readKey(), "x");
}

TEST_F(EngineTest, RetraceWaits) {
    // In retrace at a period start: returns at once; otherwise the next start.
    host.t = 10 / zax::refreshRate;
    zax::waitRetraceStart();
    EXPECT_DOUBLE_EQ(host.t, 10 / zax::refreshRate);
    host.t += 0.001;
    zax::waitRetraceStart();
    EXPECT_EQ(zax::refreshIndex(host.t), 11);
    EXPECT_TRUE(zax::inRetrace(host.t));
    // waitRetrace returns at the end of a retrace.
    zax::waitRetrace();
    EXPECT_EQ(zax::refreshIndex(host.t), 11);
    // The wait ends right on the edge of the retrace, so a tiny step past it keeps rounding from
    // deciding the answer.
    EXPECT_FALSE(zax::inRetrace(host.t + 1e-9));
    zax::waitRetrace();
    EXPECT_EQ(zax::refreshIndex(host.t), 12);
    EXPECT_EQ(host.presents.size(), 4u);
}

// Halves round to the even neighbour, so 2.5 goes down and 3.5 up. Floor and truncation part below
// zero: -0.5 gives -1 and 0.
TEST(Rounding, TheThreeRules) {
    EXPECT_EQ(zax::roundToInteger(2.5), 2);
    EXPECT_EQ(zax::roundToInteger(3.5), 4);
    EXPECT_EQ(zax::roundToInteger(-2.5), -2);
    EXPECT_EQ(zax::floorValue(-0.5), -1);
    EXPECT_EQ(zax::truncValue(-0.5), 0);
    EXPECT_EQ(zax::truncValue(1.9), 1);
}

TEST(Random, UniformInUnitIntervalAndSeeded) {
    zax::seedRandom(42);
    int counts[15] = {};
    for (int i = 0; i < 150000; ++i) {
        double r = zax::randomFraction();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        // The two asserts above keep the index within 0..14; a fraction of 1.0 would give 15, past
        // the end of counts.
        ++counts[zax::floorValue(r * 15)];
    }
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 500);
    zax::seedRandom(42);
    double a = zax::randomFraction();
    zax::seedRandom(42);
    EXPECT_EQ(a, zax::randomFraction());
    zax::setClockSeed(7);
    zax::seedRandomFromClock();
    EXPECT_EQ(zax::lastClockSeed(), 7u);
    // Takes the fixed clock seed away again, so that it does not carry over into later tests.
    zax::setClockSeed(std::nullopt);
}

} // namespace screen_test
