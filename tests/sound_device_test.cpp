// The emulated chip and mixer behind the ports: when a write is heard, and
// what the master volume does to the two sides.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sound/sound_device.h"

namespace sound_device_test {

using zax::TimedPortWrite;

// A steady sine tone on channel 0 keyed on at `time`, as register writes.
std::vector<TimedPortWrite> toneAt(double time) {
    const std::pair<int, int> regs[] = {
        {0xB0, 0x11}, {0x20, 0x01}, {0x40, 0x3F}, {0x60, 0xF0}, {0x80, 0x00}, {0x23, 0x21},
        {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x0F}, {0xC0, 0x01}, {0xA0, 0x44}, {0xB0, 0x31},
    };
    std::vector<TimedPortWrite> writes;
    for (auto [reg, value] : regs) {
        writes.push_back({time, 0x388, static_cast<std::uint8_t>(reg)});
        writes.push_back({time, 0x389, static_cast<std::uint8_t>(value)});
    }
    return writes;
}

std::vector<TimedPortWrite> mixerAt(double time, std::uint8_t value) {
    return {{time, 0x224, 0x22}, {time, 0x225, value}};
}

std::vector<TimedPortWrite> joined(std::vector<TimedPortWrite> a,
                                   const std::vector<TimedPortWrite>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double rms(const std::vector<std::int16_t>& s, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[2 * i + channel]) * s[2 * i + channel];
    return std::sqrt(sum / double(to - from));
}

double decibels(double a, double b) {
    return 20 * std::log10(a / b);
}

// The first frame whose left sample is not 0.
std::size_t firstSound(const std::vector<std::int16_t>& s) {
    for (std::size_t i = 0; i < s.size() / 2; ++i)
        if (s[2 * i] != 0) return i;
    return s.size() / 2;
}

TEST(SoundDevice, WritesAreHeardFromTheFrameOfTheirTime) {
    for (int rate : {zax::oplChipRate, 48000}) {
        for (double t : {0.0, 0.25, 0.123457}) {
            auto out = zax::renderPortWrites(toneAt(t), t + 0.1, rate);
            auto at = static_cast<std::size_t>(std::ceil(t * rate - 1e-6));
            std::size_t first = firstSound(out);
            EXPECT_GE(first, at) << rate << " " << t;
            // The chip takes in one register write about every two samples.
            EXPECT_LE(first, at + 40) << rate << " " << t;
            EXPECT_GT(rms(out, 0, at + 100, at + 2000), 1000) << rate << " " << t;
        }
    }
}

TEST(SoundDevice, LengthCoversTheWholeTime) {
    EXPECT_EQ(zax::renderPortWrites({}, 1.0).size(), 2u * zax::oplChipRate);
    EXPECT_EQ(zax::renderPortWrites({}, 0.5, 48000).size(), 2u * 24000);
    for (auto v : zax::renderPortWrites({}, 0.2))
        ASSERT_EQ(v, 0);
}

TEST(SoundDevice, BlocksOfAnySizeRenderTheSame) {
    auto writes = joined(joined(toneAt(0.01), mixerAt(0.02, 0xD9)), toneAt(0.0301));
    auto whole = zax::renderPortWrites(writes, 0.05);
    for (int block : {1, 37, 512, 1500}) {
        zax::SoundDevice device;
        std::vector<std::int16_t> out(whole.size());
        std::span<const TimedPortWrite> pending(writes);
        for (std::size_t at = 0; at < whole.size() / 2; at += block) {
            int n = static_cast<int>(std::min<std::size_t>(block, whole.size() / 2 - at));
            pending = pending.subspan(device.renderTimed(pending, out.data() + 2 * at, n));
        }
        EXPECT_TRUE(pending.empty()) << block;
        EXPECT_EQ(out, whole) << block;
    }
}

TEST(SoundDevice, MasterVolumeSetsTheGainOfEachSide) {
    struct Case {
        std::uint8_t value;
        double leftDb, rightDb;
    } cases[] = {{0xFF, 0, 0}, {0xFD, 0, -8}, {0xDF, -8, 0}, {0xF0, 0, -999}, {0x9F, -24, 0}};
    auto full = zax::renderPortWrites(toneAt(0), 0.3);
    double reference = rms(full, 0, 2000, 14000);
    for (const auto& c : cases) {
        auto out = zax::renderPortWrites(joined(mixerAt(0, c.value), toneAt(0)), 0.3);
        double left = rms(out, 0, 2000, 14000), right = rms(out, 1, 2000, 14000);
        auto check = [&](double level, double expectedDb, const char* side) {
            if (expectedDb < -900)
                EXPECT_EQ(level, 0) << side << " " << int(c.value);
            else
                EXPECT_NEAR(decibels(level, reference), expectedDb, 0.05)
                    << side << " " << int(c.value);
        };
        check(left, c.leftDb, "left");
        check(right, c.rightDb, "right");
    }
}

TEST(SoundDevice, VolumeChangesAtTheFrameOfItsWrite) {
    auto out = zax::renderPortWrites(joined(toneAt(0), mixerAt(0.2, 0xFD)), 0.4);
    auto change = static_cast<std::size_t>(std::ceil(0.2 * zax::oplChipRate));
    for (std::size_t i = 1000; i < 2 * change / 2; ++i)
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    EXPECT_NEAR(decibels(rms(out, 1, change, change + 5000), rms(out, 0, change, change + 5000)),
                -8, 0.05);
}

TEST(SoundDevice, MixerDataGoesToTheSelectedRegister) {
    zax::SoundDevice device;
    device.write(0x224, 0x04); // voice volume: no effect here
    device.write(0x225, 0x00);
    EXPECT_EQ(device.leftGain(), 1);
    device.write(0x224, 0x22);
    device.write(0x225, 0x9C);
    EXPECT_NEAR(device.leftGain(), zax::mixerLevelGain(9), 1e-6);
    EXPECT_NEAR(device.rightGain(), zax::mixerLevelGain(12), 1e-6);
    device.write(0x224, 0x00); // reset
    device.write(0x225, 0x00);
    EXPECT_EQ(device.leftGain(), 1);
    EXPECT_EQ(device.rightGain(), 1);
    // Another base port: the old ports are nothing.
    zax::SoundDevice other(zax::oplChipRate, 0x240);
    other.write(0x224, 0x22);
    other.write(0x225, 0x00);
    EXPECT_EQ(other.leftGain(), 1);
    other.write(0x244, 0x22);
    other.write(0x245, 0x00);
    EXPECT_EQ(other.leftGain(), 0);
}

TEST(SoundDevice, LevelGainsAreFourDecibelSteps) {
    EXPECT_EQ(zax::mixerLevelGain(15), 1.0f);
    EXPECT_EQ(zax::mixerLevelGain(0), 0.0f);
    for (int level = 1; level < 15; ++level)
        EXPECT_NEAR(20 * std::log10(zax::mixerLevelGain(level)), -4.0 * (15 - level), 1e-4)
            << level;
}

TEST(SoundDevice, DataWithoutARegisterSelectGoesToTheLastSelected) {
    // Select once, then write the key-on twice: the second write needs no
    // new select. A tone keyed on this way sounds like one selected fully.
    auto writes = toneAt(0);
    writes.push_back({0, 0x389, 0x11}); // key off again through the same select
    auto out = zax::renderPortWrites(writes, 0.3);
    auto reference = zax::renderPortWrites(toneAt(0), 0.3);
    EXPECT_LT(rms(out, 0, 10000, 14000), rms(reference, 0, 10000, 14000) / 4);
}

// A short sound on one channel with random instrument settings, keyed on at
// `time` and off a little later, as register writes: envelopes that run out
// (percussive or released), feedback, both connections, every wave,
// vibrato and tremolo, any pitch.
void randomSound(std::mt19937& rng, int channel, double time, std::vector<TimedPortWrite>& out) {
    auto byte = [&](int lo, int hi) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    const int mod = channel % 3 + 8 * (channel / 3);
    const std::uint16_t fnum = byte(0, 255) | byte(0, 3) << 8;
    const std::pair<int, int> regs[] = {
        {0x01, 0x20},
        {0x20 + mod, byte(0, 255) & 0xDF},
        {0x23 + mod, byte(0, 255) & 0xDF}, // percussive envelopes
        {0x40 + mod, byte(0, 255)},
        {0x43 + mod, byte(0, 0x3F)},
        {0x60 + mod, byte(0x11, 0xFF) | 0x80},
        {0x63 + mod, byte(0x11, 0xFF) | 0x80},
        {0x80 + mod, byte(0, 255) | 0x01}, // slow releases too: woken while still falling
        {0x83 + mod, byte(0, 255) | 0x01},
        {0xE0 + mod, byte(0, 3)},
        {0xE3 + mod, byte(0, 3)},
        {0xBD, byte(0, 255) & 0xC0}, // deep tremolo or vibrato, no rhythm
        {0xC0 + channel, byte(0, 15)},
        {0xA0 + channel, fnum & 255},
        {0xB0 + channel, 0x20 | byte(0, 7) << 2 | fnum >> 8},
    };
    for (auto [reg, value] : regs) {
        out.push_back({time, 0x388, static_cast<std::uint8_t>(reg)});
        out.push_back({time, 0x389, static_cast<std::uint8_t>(value)});
    }
    double off = time + std::uniform_real_distribution<double>(0.001, 0.2)(rng);
    out.push_back({off, 0x388, static_cast<std::uint8_t>(0xB0 + channel)});
    out.push_back({off, 0x389, static_cast<std::uint8_t>(fnum >> 8)});
}

struct Rendered {
    std::vector<std::int16_t> samples;
    double restedSeconds = 0;
};

Rendered renderBlocks(std::span<const TimedPortWrite> writes, double endTime, int rate,
                      zax::ChipRests rests, int block) {
    zax::SoundDevice device(rate, 0x220, rests);
    Rendered r;
    r.samples.resize(static_cast<std::size_t>(2 * device.frameAt(endTime)));
    const std::size_t frames = r.samples.size() / 2;
    for (std::size_t at = 0; at < frames; at += block) {
        int n = static_cast<int>(std::min<std::size_t>(block, frames - at));
        if (device.resting() && at > 0) r.restedSeconds += double(n) / rate;
        writes = writes.subspan(device.renderTimed(writes, r.samples.data() + 2 * at, n));
    }
    return r;
}

// The chip at rest skips the emulator between sounds, and comes back with
// exactly the state the emulator would have had: the same sounds after
// silences of any length, at either rate, give the same samples.
TEST(SoundDeviceRest, RestingGivesTheSameSamplesAsRunningThrough) {
    std::mt19937 rng(2718);
    double restedTotal = 0;
    for (int round = 0; round < 8; ++round) {
        const int rate = round % 2 ? 48000 : zax::oplChipRate;
        std::vector<TimedPortWrite> writes;
        double t = 0.001;
        for (int sound = 0; sound < 5; ++sound) {
            const int channels = std::uniform_int_distribution<int>(1, 3)(rng);
            for (int c = 0; c < channels; ++c)
                randomSound(rng, std::uniform_int_distribution<int>(0, 3)(rng), t, writes);
            // Silences from a few samples to many seconds.
            t +=
                std::exp(std::uniform_real_distribution<double>(std::log(0.002), std::log(4))(rng));
        }
        std::stable_sort(writes.begin(), writes.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
        const int block = round % 3 ? 128 : 1000;
        auto rested = renderBlocks(writes, t + 0.3, rate, zax::ChipRests::yes, block);
        auto through = renderBlocks(writes, t + 0.3, rate, zax::ChipRests::no, block);
        ASSERT_EQ(rested.samples.size(), through.samples.size());
        for (std::size_t i = 0; i < rested.samples.size(); ++i)
            ASSERT_EQ(rested.samples[i], through.samples[i])
                << "round " << round << ", rate " << rate << ", frame " << i / 2;
        EXPECT_EQ(through.restedSeconds, 0);
        restedTotal += rested.restedSeconds;
    }
    EXPECT_GT(restedTotal, 3) << "the chip hardly ever rested";
}

TEST(SoundDeviceRest, WokenWhileAnEnvelopeIsStillFalling) {
    // A note so quiet that it is silent from the start, decaying slowly:
    // the chip rests while its envelope falls, and each key-on (louder)
    // attacks from wherever the envelope had got to.
    for (double gap : {0.3, 0.45, 0.7, 1.1}) {
        std::vector<TimedPortWrite> writes;
        auto put = [&](double t, int reg, int value) {
            writes.push_back({t, 0x388, static_cast<std::uint8_t>(reg)});
            writes.push_back({t, 0x389, static_cast<std::uint8_t>(value)});
        };
        const std::pair<int, int> regs[] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x3F}, {0x43, 0x3F},
                                            {0x60, 0xA7}, {0x63, 0xA7}, {0x80, 0xF2}, {0x83, 0xF2},
                                            {0xC0, 0x04}, {0xA0, 0x44}, {0xB0, 0x31}};
        for (auto [reg, value] : regs)
            put(0.001, reg, value);
        for (int k = 1; k <= 3; ++k) {
            const double t = 0.001 + k * gap;
            put(t, 0x43, 0x00); // the carrier loud now
            put(t, 0xB0, 0x11);
            put(t, 0xB0, 0x31);
            put(t + 0.001, 0x43, 0x3F);
        }
        const double end = 0.001 + 4 * gap + 0.05;
        auto rested = renderBlocks(writes, end, zax::oplChipRate, zax::ChipRests::yes, 64);
        auto through = renderBlocks(writes, end, zax::oplChipRate, zax::ChipRests::no, 64);
        EXPECT_EQ(rested.samples, through.samples) << gap;
        EXPECT_GT(rested.restedSeconds, 0) << gap;
    }
}

TEST(SoundDeviceRest, RestsAsSoonAsTheEnvelopesRunOut) {
    // A percussive note with fast decay: silent within a few milliseconds,
    // though still keyed on.
    std::vector<TimedPortWrite> writes;
    const std::pair<int, int> regs[] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                        {0x60, 0xFF}, {0x63, 0xFF}, {0x80, 0x0F}, {0x83, 0x0F},
                                        {0xA0, 0x44}, {0xB0, 0x31}};
    for (auto [reg, value] : regs) {
        writes.push_back({0.0, 0x388, static_cast<std::uint8_t>(reg)});
        writes.push_back({0.0, 0x389, static_cast<std::uint8_t>(value)});
    }
    zax::SoundDevice device;
    EXPECT_TRUE(device.resting()) << "a fresh chip is silent";
    std::vector<std::int16_t> out(2 * 64);
    std::span<const TimedPortWrite> pending(writes);
    pending = pending.subspan(device.renderTimed(pending, out.data(), 64));
    EXPECT_FALSE(device.resting());
    int frames = 64;
    bool heard = false;
    while (!device.resting() && frames < zax::oplChipRate) {
        device.render(out.data(), 64);
        for (auto v : out)
            heard = heard || v != 0;
        frames += 64;
    }
    EXPECT_TRUE(heard);
    EXPECT_TRUE(device.resting());
    EXPECT_LT(frames, zax::oplChipRate / 10) << "rested only after " << frames << " frames";
    // Mixer writes leave it at rest; a chip write wakes it.
    device.write(0x224, 0x22);
    device.write(0x225, 0xDD);
    EXPECT_TRUE(device.resting());
    device.write(0x388, 0xA0);
    EXPECT_TRUE(device.resting()) << "a register select alone changes nothing";
    device.write(0x389, 0x44);
    EXPECT_FALSE(device.resting());
}

TEST(SoundDeviceRest, AVeryLowFeedbackNoteRunsThroughItsSilence) {
    // Feedback at a phase step too small to catch up in closed form: the
    // chip stays silent but keeps running, and still gives the same samples.
    std::vector<TimedPortWrite> writes;
    const std::pair<int, int> regs[] = {{0x20, 0x00}, {0x23, 0x00}, {0x40, 0x00}, {0x43, 0x00},
                                        {0x60, 0xFF}, {0x63, 0xFF}, {0x80, 0x0F}, {0x83, 0x0F},
                                        {0xC0, 0x0E}, {0xA0, 0x10}, {0xB0, 0x20}};
    for (double at : {0.0, 1.5}) {
        for (auto [reg, value] : regs) {
            writes.push_back({at, 0x388, static_cast<std::uint8_t>(reg)});
            writes.push_back({at, 0x389, static_cast<std::uint8_t>(value)});
        }
        writes.push_back({at + 0.01, 0x388, 0xB0});
        writes.push_back({at + 0.01, 0x389, 0x00});
    }
    auto rested = renderBlocks(writes, 2.0, zax::oplChipRate, zax::ChipRests::yes, 256);
    auto through = renderBlocks(writes, 2.0, zax::oplChipRate, zax::ChipRests::no, 256);
    EXPECT_EQ(rested.samples, through.samples);
    EXPECT_EQ(rested.restedSeconds, 0);
}

} // namespace sound_device_test
