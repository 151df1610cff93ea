#pragma once
// Sound effects: the FM instrument bank, the OPL2 chip and the mixer's
// master volume, reached through I/O ports.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zax {

constexpr std::uint16_t oplAddressPort = 0x388;
constexpr std::uint16_t oplDataPort = 0x389;
constexpr int mixerMasterVolume = 0x22;
constexpr int defaultSbBase = 0x220;
constexpr int soundRecordBytes = 30;
constexpr int soundRecordStride = 50;
constexpr int maxSoundRecords = 2184;
constexpr int startupSoundRecords = 500;

// The I/O port layer. Every access can be recorded for tests.
struct PortAccess {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const PortAccess&) const = default;
};
struct SoundPorts {
    int sbBase = 0; // the Sound Blaster's base port, set at start-up
    bool tracing = false;
    std::vector<PortAccess> trace;
};
extern SoundPorts soundPorts;

void outPort(std::uint16_t port, std::uint8_t value);
std::uint8_t inPort(std::uint16_t port);
void startPortTrace();
std::vector<PortAccess> stopPortTrace();

struct SoundRecord {
    std::array<std::uint8_t, soundRecordBytes> bytes{};
};
extern std::vector<SoundRecord> soundBank; // record k at index k - 1

void createSoundBank();
// -1 loaded, 0 missing or empty, 1 wrong signature, 2 newer format version.
int readSoundBank(const std::string& name);
void loadSoundBank();
void playSound(int n);
void setMasterVolume(int left, int right);
// Left, centre or right by the ball's left x.
void placeSoundByBall(int ballX);

} // namespace zax
