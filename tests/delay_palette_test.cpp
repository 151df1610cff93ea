// The calibrated delay's arithmetic, and the palette fades and glow.
#include <gtest/gtest.h>

#include "base/host.h"
#include "engine_fixture.h"
#include "video/delay.h"
#include "video/palette.h"
#include "video/retrace.h"

namespace delay_palette_test {

using fixture::EngineTest;
using zax::game;

TEST(Delay, UnitArithmetic) {
    // The three results fit a factor of about 11.02, rounded to nearest: 33 gives about 363.7 and
    // so 364, where cutting off the fraction would give 363.
    EXPECT_EQ(zax::delayUnitForCount(33), 364);
    EXPECT_EQ(zax::delayUnitForCount(66), 727);
    EXPECT_EQ(zax::delayUnitForCount(660), 7273);
    // The cycle count is units times unit as a whole number, plus one, and never below zero. So
    // 2.5 * 364 = 910 gives 911; -0.001 * 364 = -0.364 becomes 0 and still gives one cycle; -0.003
    // * 364 = -1.092 becomes -1 and gives none.
    struct Case {
        float units;
        std::int32_t unit;
        std::int64_t cycles;
    } cases[] = {{2.5f, 364, 911}, {1.0f, 364, 365},  {0.001f, 364, 1},
                 {0.0f, 364, 1},   {-0.001f, 364, 1}, {-0.003f, 364, 0},
                 {-1.0f, 364, 0},  {0.001f, 7273, 8}, {3.0f, 7273, 21820}};
    for (const auto& c : cases)
        EXPECT_EQ(zax::delayCycles(c.units, c.unit), c.cycles) << c.units;
}

TEST_F(EngineTest, CalibrationAndOneUnitLastAboutOnePointZeroFiveSeconds) {
    // Starts the clock between two ticks, so calibration cannot rely on beginning at a tick's
    // edge.
    host.t = 0.0123;
    EXPECT_EQ(zax::calibrateDelay(), 7273);
    // Between one and two BIOS ticks have passed.
    EXPECT_GT(host.t, 1 / zax::biosTicksPerSecond);
    EXPECT_LT(host.t, 2 / zax::biosTicksPerSecond + 0.0123);
    zax::delayTimer.delayUnit = 7273;
    double start = host.t;
    zax::delayUnits(1.0f);
    // 19.14 ticks at about 18.2 a second are the 1.05 seconds of the test's name.
    EXPECT_NEAR(host.t - start, 19.14 / zax::biosTicksPerSecond, 0.001);
    start = host.t;
    zax::delayUnits(0.0f); // one cycle
    EXPECT_GT(host.t, start);
    // One unit is 7274 cycles in about 1.05 s, so a single cycle takes roughly 0.00014 s, well
    // under this bound.
    EXPECT_LT(host.t - start, 0.0003);
    start = host.t;
    zax::delayUnits(-1.0f);
    EXPECT_EQ(host.t, start);
}

TEST_F(EngineTest, FadeOutThenInRestoresEveryEntryInSixtyFourRefreshesEach) {
    // Three different ramps within 0 to 63, so swapped components or entries would show in the
    // comparison.
    for (int i = 0; i < 256; ++i)
        zax::setPaletteColour(i, i % 64, (i * 7) % 64, 63 - i % 64);
    auto before = zax::screen.palette;
    double start = host.t;
    zax::fadeOutAll();
    EXPECT_EQ(host.presents.size(), 64u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(zax::getPaletteColour(i), (zax::Rgb{0, 0, 0}));
    // The screen is all black by now, so the fade-in can only get its colours from what fadeOutAll
    // saved.
    zax::fadeInAll();
    EXPECT_EQ(zax::screen.palette, before);
    EXPECT_NEAR(host.t - start, 128 / zax::refreshRate, 0.02);
}

TEST_F(EngineTest, FadeInRaisesDimColoursLateAndAllArriveTogether) {
    // Records entry 1 at every present. Its clock never runs backwards, and idle moves it on so
    // that a loop polling the time can end.
    struct Probe final : zax::Host {
        std::vector<zax::Rgb> seen; // entry 1 after each step
        double t = 0;
        double now() override { return t; }
        void sleepUntil(double u) override { t = std::max(t, u); }
        void idle() override { t += 0.001; }
        void present() override { seen.push_back(zax::getPaletteColour(1)); }
        void portWrite(std::uint16_t, std::uint8_t) override {}
    } probe;
    zax::setHost(&probe);
    // The expected values fit target + step - 63 once that is above zero: green 63 first shows 1
    // at step 1, and red 1 only at step 63.
    zax::savedPalette[1] = {1, 63, 0};
    for (int i = 0; i < 256; ++i)
        zax::setPaletteColour(i, 0, 0, 0);
    zax::fadeIn(0, 1, 1, zax::workPalette, zax::savedPalette);
    // Presents happen before each step's write: seen[k] shows steps < k.
    ASSERT_EQ(probe.seen.size(), 64u);
    EXPECT_EQ(probe.seen[63].r, 0); // target 1 changes only at the last step
    EXPECT_EQ(zax::getPaletteColour(1), (zax::Rgb{1, 63, 0}));
    EXPECT_EQ(probe.seen[1].g, 0); // target 63 rises from step 1 on
    EXPECT_EQ(probe.seen[2].g, 1);
}

TEST_F(EngineTest, FadeRulesAtTheirEdges) {
    zax::savedPalette[5] = {0, 63, 30};
    zax::setPaletteColour(5, 10, 0, 40); // red above its target, blue above
    zax::fadeIn(0, 5, 5, zax::workPalette, zax::savedPalette);
    EXPECT_EQ(zax::getPaletteColour(5), (zax::Rgb{10, 63, 40})); // never lowered
    zax::setPaletteColour(6, 63, 63, 0);
    // Red is already at its target and green has to fall by 43. Blue starts below its target and
    // must stay there, since this fade only lowers.
    zax::savedPalette[6] = {63, 20, 10};
    zax::fadeFromWhite(0, 6, 6, zax::workPalette, zax::savedPalette);
    EXPECT_EQ(zax::getPaletteColour(6), (zax::Rgb{63, 20, 0})); // never raised
    zax::setPaletteColour(7, 5, 5, 5);
    zax::fadeToWhite(0, 7, 7, zax::workPalette, zax::savedPalette);
    EXPECT_EQ(zax::getPaletteColour(7), (zax::Rgb{63, 63, 63}));
    // fadeToWhite stores the old colours before whitening them; the fadeFromWhite below depends on
    // that to find its way back to 5.
    EXPECT_EQ(zax::savedPalette[7].red, 5);
    zax::fadeFromWhite(0, 7, 7, zax::workPalette, zax::savedPalette);
    EXPECT_EQ(zax::getPaletteColour(7), (zax::Rgb{5, 5, 5}));
}

TEST_F(EngineTest, FadeModesChangeTheirComponentsOnly) {
    // The mode names the components that are spared, not those that fade: 1 keeps red, 4 keeps red
    // and green, 0 keeps nothing. Modes 7 and -1 leave the colour alone yet still take all 64
    // refreshes.
    struct Case {
        int mode;
        zax::Rgb result;
    } cases[] = {{0, {0, 0, 0}},   {1, {40, 0, 0}},   {2, {0, 40, 0}},
                 {3, {0, 0, 40}},  {4, {40, 40, 0}},  {5, {40, 0, 40}},
                 {6, {0, 40, 40}}, {7, {40, 40, 40}}, {-1, {40, 40, 40}}};
    for (const auto& c : cases) {
        zax::setPaletteColour(9, 40, 40, 40);
        host.presents.clear();
        zax::fadeOut(c.mode, 9, 9, zax::workPalette, zax::savedPalette);
        EXPECT_EQ(zax::getPaletteColour(9), c.result) << c.mode;
        EXPECT_EQ(host.presents.size(), 64u);
    }
}

TEST_F(EngineTest, EmptyRangeStillWaitsSixtyFourRefreshes) {
    auto before = zax::screen.palette;
    // The first entry lies after the last, so no colour changes, but the fade lasts as long as any
    // other.
    zax::fadeOut(0, 10, 9, zax::workPalette, zax::savedPalette);
    EXPECT_EQ(host.presents.size(), 64u);
    EXPECT_EQ(zax::screen.palette, before);
}

TEST_F(EngineTest, PreviewShadesKeepTheirBlueThroughAFadeIn) {
    zax::savedPalette[248] = {30, 0, 0};
    zax::savedPalette[249] = {40, 0, 0};
    zax::savedPalette[250] = {50, 0, 0};
    for (int i = 0; i < 256; ++i)
        zax::setPaletteColour(i, 0, 0, 0);
    // The saved targets have no blue, so these values lie above them. A fade-in never lowers a
    // component, so blue stays while red climbs to its target.
    zax::setPaletteColour(250, 0, 0, 10);
    zax::setPaletteColour(249, 0, 0, 40);
    zax::setPaletteColour(248, 0, 0, 30);
    zax::fadeIn(0, 248, 250, zax::workPalette, zax::savedPalette);
    EXPECT_EQ(zax::getPaletteColour(248), (zax::Rgb{30, 0, 30}));
    EXPECT_EQ(zax::getPaletteColour(249), (zax::Rgb{40, 0, 40}));
    EXPECT_EQ(zax::getPaletteColour(250), (zax::Rgb{50, 0, 10}));
}

TEST_F(EngineTest, GlowCyclesFromTenToSixty) {
    zax::cycleGlow();
    EXPECT_EQ(zax::getPaletteColour(253), (zax::Rgb{10, 0, 0}));
    // Green and blue stand at 35, halfway between the limits 10 and 60, while red is at the
    // bottom.
    EXPECT_EQ(zax::getPaletteColour(254), (zax::Rgb{0, 35, 0}));
    EXPECT_EQ(zax::getPaletteColour(252), (zax::Rgb{0, 0, 35}));
    zax::glow.glowRed = 60;
    zax::cycleGlow();
    EXPECT_EQ(zax::glow.glowRed, 10);
    EXPECT_EQ(zax::getPaletteColour(253).r, 10);
    // From 10, fifty calls climb to 60 and the next one wraps back to 10.
    for (int i = 0; i < 51; ++i)
        zax::cycleGlow();
    EXPECT_EQ(zax::glow.glowRed, 10); // a cycle of 51 frames
}

} // namespace delay_palette_test
