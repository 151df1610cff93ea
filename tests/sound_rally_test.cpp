// A rally with sound on, heard through the WAV output: every bounce starts
// in the refresh that caused it and sits where the mixer put it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/errors.h"
#include "base/files.h"
#include "base/host.h"
#include "base/random.h"
#include "core/flow.h"
#include "fixture.h"
#include "host/headless.h"
#include "host/wav.h"
#include "sound/sound_device.h"

namespace sound_rally_test {

constexpr double refresh = 1 / 70.086;
const std::string rallyScript = fixture::pastTitle +
                                "after 1 key 1\n" // the campaign, where the menu asks
                                "after 19 quit\n";

struct Wav {
    int rate = 0;
    std::vector<std::int16_t> samples; // interleaved stereo
    std::size_t frames() const { return samples.size() / 2; }
};

Wav readWav(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Wav wav;
    if (!file) return wav;
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    wav.rate = info.samplerate;
    wav.samples.resize(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(file, wav.samples.data(), info.frames), info.frames);
    sf_close(file);
    return wav;
}

// A sound started by the game: the time of its key-on write and the master
// volume in force then.
struct Sound {
    double time;
    std::uint8_t volume;
};

std::vector<Sound> soundsOf(const std::vector<zax::TimedPortWrite>& writes) {
    std::vector<Sound> sounds;
    std::uint8_t oplRegister = 0, mixerRegister = 0, volume = zax::mixerPowerOnMasterVolume;
    for (const auto& w : writes) {
        if (w.port == 0x388) oplRegister = w.value;
        if (w.port == 0x224) mixerRegister = w.value;
        if (w.port == 0x225 && mixerRegister == 0x22) volume = w.value;
        bool keyOn =
            w.port == 0x389 && oplRegister >= 0xB0 && oplRegister <= 0xB8 && (w.value & 0x20);
        if (keyOn) sounds.push_back({w.time, volume});
    }
    return sounds;
}

int peak(const Wav& wav, int channel, std::size_t from, std::size_t to) {
    int m = 0;
    for (std::size_t i = from; i < std::min(to, wav.frames()); ++i)
        m = std::max(m, std::abs(int(wav.samples[2 * i + channel])));
    return m;
}

double rms(const Wav& wav, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += std::pow(double(wav.samples[2 * i + channel]), 2);
    return std::sqrt(sum / double(to - from));
}

struct Rally {
    fixture::TempDir dir;
    std::vector<zax::TimedPortWrite> writes;
    double endTime = 0;
    int status = -1;
};

// The program run headless on the test directory with the real sound bank,
// keeping the port writes the host saw.
void playRally(Rally& rally) {
    fixture::writeGameFiles(rally.dir);
    rally.dir.write("SETTINGS.CFG", "0.001\r\n1\r\n");
    // Side walls and a closed bottom row of blocks: the ball keeps crossing
    // the field between the blocks and the computer's paddle, bouncing on
    // the left, on the right and in the middle.
    std::vector<int> cells(98, 0);
    std::fill(cells.begin() + 84, cells.end(), 1);
    rally.dir.write("level1.zxb", fixture::levelText(1, cells));
    std::filesystem::copy_file(std::filesystem::path(ZAX_GAME_DIR) / "ZAXBALL.SND",
                               rally.dir.path / "ZAXBALL.SND");
    std::string error;
    zax::HeadlessHost host(zax::parseScript(rallyScript, error));
    ASSERT_EQ(error, "");
    zax::resetGame();
    zax::setGameDirectory(rally.dir.path);
    zax::setClockSeed(1);
    zax::setHost(&host);
    try {
        zax::runProgram();
    } catch (const zax::ProgramExit& exit) {
        rally.status = exit.status;
    }
    zax::setHost(nullptr);
    rally.writes = host.portWrites;
    rally.endTime = host.time;
}

TEST(SoundRally, BouncesAreHeardInTheirRefreshAndPlacedByTheMixer) {
    Rally rally;
    ASSERT_NO_FATAL_FAILURE(playRally(rally));
    ASSERT_EQ(rally.status, 0);
    auto wavPath = rally.dir.path / "rally.wav";
    std::string error;
    ASSERT_TRUE(zax::writeWav(wavPath.string(), rally.writes, rally.endTime, error)) << error;
    Wav wav = readWav(wavPath);
    ASSERT_EQ(wav.rate, zax::oplChipRate);
    EXPECT_NEAR(double(wav.frames()) / wav.rate, rally.endTime, 1.0 / wav.rate);
    EXPECT_GT(rms(wav, 0, 0, wav.frames()), 50) << "the rally is silent";

    auto sounds = soundsOf(rally.writes);
    ASSERT_GE(sounds.size(), 8u);
    const auto window = static_cast<std::size_t>(refresh * wav.rate);
    int alone = 0, left = 0, right = 0, centre = 0;
    std::size_t latest = 0; // frames from a key-on write to its first sample
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        const auto at = static_cast<std::size_t>(std::ceil(sounds[k].time * wav.rate - 1e-6));
        SCOPED_TRACE("sound at " + std::to_string(sounds[k].time) + " s");
        ASSERT_LT(at + 2000, wav.frames());
        // Heard within the refresh of the frame that played it.
        EXPECT_GT(peak(wav, 0, at, at + window), 1000);
        bool afterSilence = k == 0 || sounds[k].time - sounds[k - 1].time > 0.4;
        if (afterSilence) {
            ++alone;
            std::size_t onset = at - window;
            while (onset < at + window && std::abs(wav.samples[2 * onset]) <= 8)
                ++onset;
            EXPECT_GE(onset, at) << "heard before its time";
            EXPECT_LT(onset, at + window);
            latest = std::max(latest, onset - at);
        }
        // Both sides carry the one chip output, scaled by the master volume.
        bool steady = k + 1 == sounds.size() || sounds[k + 1].time - sounds[k].time > 0.05;
        if (!steady) continue;
        int l = sounds[k].volume >> 4, r = sounds[k].volume & 15;
        double expected = 20 * std::log10(zax::mixerLevelGain(l) / zax::mixerLevelGain(r));
        double heard =
            20 * std::log10(rms(wav, 0, at + 100, at + 2000) / rms(wav, 1, at + 100, at + 2000));
        EXPECT_NEAR(heard, expected, 0.1) << "volume " << int(sounds[k].volume);
        if (sounds[k].volume == 0xFD) ++left;
        if (sounds[k].volume == 0xDF) ++right;
        if (sounds[k].volume == 0xFF) ++centre;
    }
    RecordProperty("latestOnsetMs", std::to_string(1000.0 * double(latest) / wav.rate));
    EXPECT_GE(alone, 3);
    EXPECT_GE(left, 1) << "no bounce on the left";
    EXPECT_GE(right, 1) << "no bounce on the right";
    EXPECT_GE(centre, 1) << "no bounce in the middle";
}

TEST(SoundRally, CommandLineWritesTheSameWav) {
    Rally rally;
    ASSERT_NO_FATAL_FAILURE(playRally(rally));
    auto ownPath = rally.dir.path / "own.wav";
    std::string error;
    ASSERT_TRUE(zax::writeWav(ownPath.string(), rally.writes, rally.endTime, error)) << error;
    rally.dir.write("rally.script", std::string(rallyScript));
    auto exePath = rally.dir.path / "exe.wav";
    std::string command = std::string(ZAX_GAME_EXE) + " --headless --seed 1 --dir " +
                          rally.dir.path.string() + " --script " +
                          (rally.dir.path / "rally.script").string() + " --wav " + exePath.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(rally.dir.read("exe.wav"), rally.dir.read("own.wav"));
}

TEST(SoundRally, UnwritableWavIsReported) {
    std::string error;
    EXPECT_FALSE(zax::writeWav("/nonexistent-dir/x.wav", {}, 1.0, error));
    EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos) << error;
}

} // namespace sound_rally_test
