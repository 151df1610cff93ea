// The game's own sound bank, as built into the game directory: its format,
// how each record drives the chip, and what each one sounds like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

#include "base/files.h"
#include "base/host.h"
#include "host/headless.h"
#include "sound/sound.h"
#include "sound/sound_device.h"

namespace sound_data_test {

constexpr int operatorOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr int rate = zax::oplChipRate;

struct GameBank : ::testing::Test {
    void SetUp() override {
        zax::setGameDirectory(ZAX_GAME_DIR);
        zax::createSoundBank();
        ASSERT_EQ(zax::readSoundBank("ZAXBALL.SND"), -1) << "no sound bank in " << ZAX_GAME_DIR;
    }
};

// What the chip makes of playSound(n) at each of the given times.
std::vector<std::int16_t> played(int n, std::vector<double> times, double seconds) {
    zax::HeadlessHost host(zax::Script{});
    zax::setHost(&host);
    for (double t : times) {
        host.time = t;
        zax::playSound(n);
    }
    zax::setHost(nullptr);
    return zax::renderPortWrites(host.portWrites, seconds);
}

// What the chip makes of each (sound, time) played in turn.
std::vector<std::int16_t> playedTogether(std::vector<std::pair<int, double>> sounds,
                                         double seconds) {
    zax::HeadlessHost host(zax::Script{});
    zax::setHost(&host);
    for (auto [n, t] : sounds) {
        host.time = t;
        zax::playSound(n);
    }
    zax::setHost(nullptr);
    return zax::renderPortWrites(host.portWrites, seconds);
}

double dbfs(int level) {
    return 20 * std::log10(level / 32768.0);
}

int peak(const std::vector<std::int16_t>& s, double from, double to) {
    int m = 0;
    for (auto i = std::size_t(from * rate); i < std::min(s.size() / 2, std::size_t(to * rate)); ++i)
        m = std::max(m, std::abs(int(s[2 * i])));
    return m;
}

// 20 ms windows of RMS level over the left side.
std::vector<double> envelope(const std::vector<std::int16_t>& s) {
    const std::size_t w = rate / 50;
    std::vector<double> env;
    for (std::size_t at = 0; at + w <= s.size() / 2; at += w) {
        double sum = 0;
        for (std::size_t i = at; i < at + w; ++i)
            sum += double(s[2 * i]) * s[2 * i];
        env.push_back(std::sqrt(sum / double(w)));
    }
    return env;
}

TEST(GameBankFile, HoldsSixRecordsOfFiftyBytes) {
    zax::setGameDirectory(ZAX_GAME_DIR);
    auto bytes = zax::readWholeFile("ZAXBALL.SND");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 6u + 6 * 50);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "SL10");
    EXPECT_EQ((*bytes)[4], 6);
    EXPECT_EQ((*bytes)[5], 0);
    for (int k = 0; k < 6; ++k)
        for (int i = 30; i < 50; ++i)
            EXPECT_EQ((*bytes)[6 + 50 * k + i], 0) << k << " " << i;
}

TEST_F(GameBank, EachRecordRetriggersItsOwnChannel) {
    std::set<int> channels;
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("record " + std::to_string(n));
        const auto& b = zax::soundBank[n - 1].bytes;
        int ch = b[0] - 0xB0;
        ASSERT_TRUE(ch >= 0 && ch <= 8);
        EXPECT_TRUE(channels.insert(ch).second) << "channel shared";
        EXPECT_EQ(b[1] & 0x20, 0) << "the first write must be a key-off";
        EXPECT_EQ(b[28], 0xB0 + ch);
        EXPECT_EQ(b[29] & 0x20, 0x20) << "the last write must be the key-on";
        EXPECT_EQ(b[1], b[29] & 0x1F) << "key-off and key-on at different pitches";
        std::set<int> regs;
        const int mod = operatorOffset[ch], car = mod + 3;
        for (int i = 1; i < 14; ++i) {
            int reg = b[2 * i];
            EXPECT_TRUE(regs.insert(reg).second) << "register written twice";
            bool own = reg == 0x01 || reg == 0xA0 + ch || reg == 0xC0 + ch;
            for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0})
                own = own || reg == base + mod || reg == base + car;
            EXPECT_TRUE(own) << "register " << reg << " is not the sound's own";
        }
        EXPECT_EQ(regs.size(), 13u); // both operators in full, feedback, pitch, wave select
    }
}

TEST_F(GameBank, EachSoundStartsSoftlyRingsOnceAndEnds) {
    // Bounces must be short enough not to blur into the next; the point
    // sounds must be over before the next rally starts.
    const double longest[7] = {0, 0.7, 0.7, 2.4, 0.7, 0.7, 2.4};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("sound " + std::to_string(n));
        auto s = played(n, {0}, 3.0);
        int top = peak(s, 0, 3.0);
        EXPECT_GT(top, 2000) << "too quiet";
        // No click: the wave rises from zero over a few samples.
        std::size_t first = 0;
        while (first < s.size() / 2 && s[2 * first] == 0)
            ++first;
        EXPECT_LT(first, std::size_t(rate / 70)) << "late";
        EXPECT_LT(std::abs(s[2 * first]), top / 10) << "starts with a jump";
        // Rings once: after its loudest moment the level only falls.
        auto env = envelope(s);
        auto loudest = std::max_element(env.begin(), env.end());
        double lowest = *loudest;
        for (auto it = loudest; it != env.end() && *it > *loudest / 1000; ++it) {
            EXPECT_LT(*it, lowest * 1.5) << "swells again at " << 20 * (it - env.begin()) << " ms";
            lowest = std::min(lowest, *it);
        }
        // Ends by itself, fading out rather than stopping.
        double end = 0;
        for (std::size_t i = 0; i < env.size(); ++i)
            if (env[i] > *loudest / 1000) end = 0.02 * double(i + 1);
        RecordProperty("sound" + std::to_string(n) + "Seconds", std::to_string(end));
        EXPECT_LT(end, longest[n]);
        EXPECT_LE(peak(s, longest[n], 3.0), 8) << "still sounding";
    }
}

TEST_F(GameBank, PlayingAgainWhileRingingStartsOver) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("sound " + std::to_string(n));
        auto once = played(n, {0}, 0.6);
        auto twice = played(n, {0, 0.3}, 0.6);
        double start = peak(once, 0, 0.02);
        EXPECT_LT(peak(once, 0.3, 0.32), start * 0.8) << "not decaying: the test shows nothing";
        EXPECT_GT(peak(twice, 0.3, 0.32), start * 0.8) << "did not start over";
    }
}

TEST_F(GameBank, SoundsOnTheirOwnChannelsDoNotCutEachOther) {
    zax::HeadlessHost host(zax::Script{});
    zax::setHost(&host);
    zax::playSound(3);
    host.time = 0.05;
    zax::playSound(1);
    zax::setHost(nullptr);
    auto both = zax::renderPortWrites(host.portWrites, 0.6);
    auto pointOnly = played(3, {0}, 0.6);
    // Once the bounce has died away, the point sound goes on as if alone.
    EXPECT_NEAR(peak(both, 0.45, 0.5), peak(pointOnly, 0.45, 0.5), 8);
}

TEST_F(GameBank, LoudestSoundPeaksNearMinusEightDecibels) {
    int loudest = 0;
    for (int n = 1; n <= 6; ++n) {
        int top = peak(played(n, {0}, 3.0), 0, 3.0);
        RecordProperty("sound" + std::to_string(n) + "PeakDbfs", std::to_string(dbfs(top)));
        // None far below the others: each is heard over the rest of the game.
        EXPECT_GT(dbfs(top), -13.0) << "sound " << n;
        loudest = std::max(loudest, top);
    }
    EXPECT_NEAR(dbfs(loudest), -8.0, 0.5);
}

TEST_F(GameBank, BothPointSoundsAndABounceTogetherNeverClip) {
    // The peaks add up to less than full scale, so no alignment can clip...
    int sum = 0;
    for (int n : {1, 3, 6})
        sum += peak(played(n, {0}, 3.0), 0, 3.0);
    EXPECT_LT(sum, 32767);
    // ...and at the alignments that come closest (found by a search in steps
    // of 0.2 ms), the sum is still clean.
    struct Case {
        double second, bounce; // after sound 3, in seconds
    } cases[] = {{0, 0}, {0.0052, 0.0062}, {0.0072, 0.0034}, {0.3, 0.0072}};
    int loudest = 0;
    for (const auto& c : cases) {
        auto s = playedTogether({{3, 0}, {6, c.second}, {1, c.bounce}}, 1.0);
        int top = 0;
        for (auto v : s)
            top = std::max(top, std::abs(int(v)));
        EXPECT_LT(top, 32767) << "clips with 6 after " << c.second << " s, 1 after " << c.bounce;
        loudest = std::max(loudest, top);
    }
    RecordProperty("overlapPeakDbfs", std::to_string(dbfs(loudest)));
    EXPECT_GT(dbfs(loudest), -3.0) << "the sounds did not overlap: the test shows nothing";
}

TEST_F(GameBank, BellAndBumperRiseWithoutAClick) {
    const std::size_t ms = rate / 1000;
    for (int n : {2, 5}) {
        SCOPED_TRACE("sound " + std::to_string(n));
        auto s = played(n, {0}, 0.5);
        std::size_t onset = 0;
        while (onset < s.size() / 2 && s[2 * onset] == 0)
            ++onset;
        auto at = [&](std::size_t i) { return double(s[2 * (onset + i)]); };
        double top = peak(s, 0, 0.5), firstMs = 0, edge = 0, reached = 0;
        for (std::size_t i = 0; i < ms; ++i)
            firstMs = std::max(firstMs, std::abs(at(i)));
        // The second difference stands for the energy near the top of the
        // band, where a click lies.
        for (std::size_t i = 2; i < ms; ++i)
            edge = std::max(edge, std::abs(at(i) - 2 * at(i - 1) + at(i - 2)));
        while (std::abs(at(std::size_t(reached))) < 0.9 * top)
            ++reached;
        EXPECT_LT(firstMs, top / 4) << "loud within its first millisecond";
        EXPECT_LT(edge, top / 10) << "bright within its first millisecond";
        EXPECT_LT(reached / rate, 0.010) << "swells rather than strikes";
    }
}

} // namespace sound_data_test
