// What playing a sound and setting the master volume put on the I/O ports.
#include <gtest/gtest.h>

#include "base/game_state.h"
#include "sound/sound.h"

namespace sound_ports_test {

using zax::PortAccess;

// The mixer takes a register number on this port and that register's value on the next one; both
// addresses assume the base 0x220 from SetUp.
constexpr std::uint16_t mixerAddress = 0x224;
constexpr std::uint16_t mixerData = 0x225;

struct SoundPorts : ::testing::Test {
    void SetUp() override {
        zax::game = zax::GameState{};
        // Set again for each test, because MixerPortsFollowTheBasePort moves it to 0x240.
        zax::soundPorts.sbBase = 0x220;
        zax::createSoundBank();
    }
    void TearDown() override { zax::stopPortTrace(); }
};

TEST_F(SoundPorts, PlaySoundWritesItsRecordWithSettlingReads) {
    zax::soundBank.assign(6, zax::SoundRecord{});
    // Thirty different bytes, 0xA0 to 0xBD, so that a swapped or skipped one shows in the trace.
    for (int i = 0; i < 30; ++i)
        zax::soundBank[3].bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    zax::startPortTrace();
    zax::playSound(4);
    auto trace = zax::stopPortTrace();

    std::vector<PortAccess> expected;
    // These reads are all expected on 0x388, even after a write to 0x389.
    auto reads = [&](int n) {
        for (int r = 0; r < n; ++r)
            expected.push_back({false, 0x388, 0});
    };
    for (int i = 0; i < 15; ++i) {
        expected.push_back({true, 0x388, static_cast<std::uint8_t>(0xA0 + 2 * i)});
        reads(6);
        expected.push_back({true, 0x389, static_cast<std::uint8_t>(0xA0 + 2 * i + 1)});
        reads(35);
    }
    // Each of the 15 pairs makes 2 writes and 6 + 35 reads: 15 * 43 = 645.
    ASSERT_EQ(trace.size(), 645u);
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](auto a) { return a.write; }), 30);
}

TEST_F(SoundPorts, PlaySoundIgnoresNumbersOutsideTheBank) {
    zax::soundBank.assign(6, zax::SoundRecord{});
    // Sounds count from 1, so with six records 0 and 7 are the nearest numbers outside the bank,
    // and 6 below must still play.
    for (int n : {0, -1, 7, 500, 32767}) {
        zax::startPortTrace();
        zax::playSound(n);
        EXPECT_TRUE(zax::stopPortTrace().empty()) << n;
    }
    zax::startPortTrace();
    zax::playSound(6);
    EXPECT_EQ(zax::stopPortTrace().size(), 645u);
}

TEST_F(SoundPorts, MasterVolumeGoesToTheMixerRegister) {
    // The left level fills the high four bits and the right the low four, so 15 and 13 give 0xFD.
    // A left level of 16 has nothing in its low four bits, which leaves 0x01.
    struct Case {
        int left, right;
        std::uint8_t value;
    } cases[] = {{15, 13, 0xFD}, {13, 15, 0xDF}, {15, 15, 0xFF}, {0, 0, 0x00}, {16, 1, 0x01}};
    for (const auto& c : cases) {
        zax::startPortTrace();
        zax::setMasterVolume(c.left, c.right);
        std::vector<PortAccess> expected = {{true, mixerAddress, 0x22}, {true, mixerData, c.value}};
        EXPECT_EQ(zax::stopPortTrace(), expected) << c.left << "/" << c.right;
    }
}

TEST_F(SoundPorts, BallPositionPlacesTheSound) {
    // Both edges are exact: 109 still lowers the right side to 13, 110 to 210 keep both at 15, and
    // 211 lowers the left.
    struct Case {
        int ballX;
        std::uint8_t value;
    } cases[] = {{-5, 0xFD},  {109, 0xFD}, {110, 0xFF}, {154, 0xFF},
                 {210, 0xFF}, {211, 0xDF}, {310, 0xDF}};
    for (const auto& c : cases) {
        zax::startPortTrace();
        zax::placeSoundByBall(c.ballX);
        std::vector<PortAccess> expected = {{true, mixerAddress, 0x22}, {true, mixerData, c.value}};
        EXPECT_EQ(zax::stopPortTrace(), expected) << c.ballX;
    }
}

TEST_F(SoundPorts, MixerPortsFollowTheBasePort) {
    zax::soundPorts.sbBase = 0x240;
    zax::startPortTrace();
    zax::setMasterVolume(15, 15);
    std::vector<PortAccess> expected = {{true, 0x244, 0x22}, {true, 0x245, 0xFF}};
    EXPECT_EQ(zax::stopPortTrace(), expected);
}

} // namespace sound_ports_test
