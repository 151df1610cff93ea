/*
 * Loads a bank of sound records from a file and plays one by sending its bytes to the OPL2 as
 * pairs of register and value; the mixer's master volume shifts the sound left or right. Port
 * writes go through outPort, which records them while a trace runs and passes them to the host.
 * soundPorts.sbBase must be set before the volume is, since the mixer's ports are counted from it.
 */
#include "sound/sound.h"

#include <iostream>

#include "base/errors.h"
#include "base/files.h"
#include "base/host.h"
#include "video/screen.h"

namespace zax {

std::vector<SoundRecord> soundBank;
SoundPorts soundPorts;

namespace {

std::uint8_t byteAt(const std::vector<std::uint8_t>& data, std::size_t i) {
    return i < data.size() ? data[i] : 0; // bytes missing at the end read as zero
}

} // namespace

void outPort(std::uint16_t port, std::uint8_t value) {
    if (soundPorts.tracing) soundPorts.trace.push_back({true, port, value});
    host().portWrite(port, value);
}

std::uint8_t inPort(std::uint16_t port) {
    if (soundPorts.tracing) soundPorts.trace.push_back({false, port, 0});
    return 0;
}

void startPortTrace() {
    soundPorts.trace.clear();
    soundPorts.tracing = true;
}

std::vector<PortAccess> stopPortTrace() {
    soundPorts.tracing = false;
    return std::move(soundPorts.trace);
}

void createSoundBank() {
    soundBank.assign(startupSoundRecords, SoundRecord{});
}

int readSoundBank(const std::string& name) {
    // Opening for reading only: a missing bank is reported, never created.
    auto data = readWholeFile(name);
    if (!data || data->empty()) return 0;
    if (byteAt(*data, 0) != 'S' || byteAt(*data, 1) != 'L') return 1;
    if (byteAt(*data, 2) != '1' || byteAt(*data, 3) != '0') return 2;
    // The count is stored low byte first, so 0x2C 0x01 gives 300. As a signed 16-bit number,
    // 0x8000 and above turn negative and fail the lower bound.
    auto count = static_cast<std::int16_t>(byteAt(*data, 4) | byteAt(*data, 5) << 8);
    if (count < 1 || count > maxSoundRecords) {
        raiseError(errorCode::soundBankCount);
        return 0;
    }
    // The old bank is replaced only here, after the checks, so a file turned down above leaves it
    // as it was.
    soundBank.assign(count, SoundRecord{});
    // Records start at byte 6 and lie 50 bytes apart, of which the first 30 are kept: the second
    // is read from byte 56.
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < soundRecordBytes; ++i)
            soundBank[k].bytes[i] = byteAt(*data, 6 + soundRecordStride * k + i);
    return -1;
}

void loadSoundBank() {
    static const char* const messages[] = {"Error: file not found.", "Unknown file format!",
                                           "Advanced file format encoutered."};
    int status = readSoundBank("ZAXBALL.SND");
    if (status == -1) return;
    // Beside the message, for whoever started the game from a terminal.
    auto found = findGameFile("ZAXBALL.SND");
    std::cerr << "zaxball: "
              << (found ? found->string() + " is not a sound bank of this game" : lastFileProblem())
              << "; reinstall the game, or give --dir DIR\n";
    writeLine(messages[status]);
    writeLine("");
    endProgram(1);
}

void playSound(int n) {
    if (n < 1 || n > static_cast<int>(soundBank.size())) return;
    const auto& record = soundBank[n - 1].bytes;
    for (int i = 0; i < 15; ++i) {
        outPort(oplAddressPort, record[2 * i]);
        // On a real OPL2 these reads give the chip time to take the address, and the 35 below the
        // data; here they only show in a trace.
        for (int r = 0; r < 6; ++r)
            inPort(oplAddressPort);
        outPort(oplDataPort, record[2 * i + 1]);
        for (int r = 0; r < 35; ++r)
            inPort(oplAddressPort);
    }
}

void setMasterVolume(int left, int right) {
    outPort(static_cast<std::uint16_t>(soundPorts.sbBase + 4), mixerMasterVolume);
    // Left goes in the high four bits and right in the low four: 15 and 13 give 253.
    outPort(static_cast<std::uint16_t>(soundPorts.sbBase + 5),
            static_cast<std::uint8_t>((left * 16 + right) & 255));
}

void placeSoundByBall(int ballX) {
    if (ballX < 110)
        setMasterVolume(15, 13);
    else if (ballX > 210)
        setMasterVolume(13, 15);
    else
        setMasterVolume(15, 15);
}

} // namespace zax
