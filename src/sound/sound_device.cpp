#include "sound/sound_device.h"

#include <adplug/nemuopl.h>

#include <algorithm>
#include <cmath>

#include "sound/sound.h"

namespace zax {

namespace {

constexpr int mixerReset = 0x00;

std::int16_t scaled(std::int16_t sample, float gain) {
    float v = std::nearbyint(static_cast<float>(sample) * gain);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

} // namespace

float mixerLevelGain(int level) {
    level &= 15;
    if (level == 0) return 0;
    return std::pow(10.0f, -4.0f * static_cast<float>(15 - level) / 20.0f);
}

SoundDevice::SoundDevice(int rate, std::uint16_t sbBase)
    : chip(std::make_unique<CNemuopl>(rate)), outputRate(rate),
      mixerAddressPort(static_cast<std::uint16_t>(sbBase + 4)),
      mixerDataPort(static_cast<std::uint16_t>(sbBase + 5)) {
    writeMixer(mixerMasterVolume, mixerPowerOnMasterVolume);
}

SoundDevice::~SoundDevice() = default;

void SoundDevice::write(std::uint16_t port, std::uint8_t value) {
    if (port == oplAddressPort)
        oplRegister = value;
    else if (port == oplDataPort)
        chip->write(oplRegister, value);
    else if (port == mixerAddressPort)
        mixerRegister = value;
    else if (port == mixerDataPort)
        writeMixer(mixerRegister, value);
}

void SoundDevice::writeMixer(std::uint8_t index, std::uint8_t value) {
    // Only the master volume is modelled; a reset brings it back to its
    // power-on level. Other registers have nothing to control here.
    if (index == mixerReset) {
        index = mixerMasterVolume;
        value = mixerPowerOnMasterVolume;
    }
    if (index != mixerMasterVolume) return;
    gainLeft = mixerLevelGain(value >> 4);
    gainRight = mixerLevelGain(value & 15);
}

void SoundDevice::render(std::int16_t* out, int frames) {
    if (frames <= 0) return;
    chip->update(out, frames);
    renderedFrames += frames;
    // The OPL2 has one output, which the card feeds to both sides; the
    // emulator's right side is the same signal taken a moment later.
    for (int i = 0; i < frames; ++i) {
        std::int16_t mono = out[2 * i];
        out[2 * i] = scaled(mono, chipOutputGain * gainLeft);
        out[2 * i + 1] = scaled(mono, chipOutputGain * gainRight);
    }
}

std::int64_t SoundDevice::frameAt(double time) const {
    // A hair of tolerance, so that a time computed as k / rate lands on k.
    return static_cast<std::int64_t>(std::ceil(time * outputRate - 1e-6));
}

std::size_t SoundDevice::renderTimed(std::span<const TimedPortWrite> writes, std::int16_t* out,
                                     int frames) {
    const std::int64_t end = renderedFrames + std::max(frames, 0);
    std::size_t used = 0;
    for (; used < writes.size(); ++used) {
        std::int64_t at = std::max(frameAt(writes[used].time), renderedFrames);
        if (at >= end) break;
        int run = static_cast<int>(at - renderedFrames);
        render(out, run);
        out += 2 * run;
        write(writes[used].port, writes[used].value);
    }
    render(out, static_cast<int>(end - renderedFrames));
    return used;
}

std::vector<std::int16_t> renderPortWrites(std::span<const TimedPortWrite> writes, double endTime,
                                           int rate) {
    SoundDevice device(rate);
    std::int64_t frames = std::max<std::int64_t>(device.frameAt(endTime), 0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(2 * frames));
    constexpr int block = 1 << 16;
    std::int16_t* at = out.data();
    while (frames > 0) {
        int n = static_cast<int>(std::min<std::int64_t>(frames, block));
        writes = writes.subspan(device.renderTimed(writes, at, n));
        at += 2 * n;
        frames -= n;
    }
    return out;
}

void ChipRest::written() {
    framesSinceWrite = 0;
    quietFrames = 0;
    resting = false;
}

void ChipRest::rendered(const std::int16_t* samples, int frames) {
    framesSinceWrite += frames;
    bool quiet = true;
    for (int i = 0; i < 2 * frames && quiet; ++i)
        quiet = std::abs(samples[i]) <= quietLevel;
    quietFrames = quiet ? quietFrames + frames : 0;
    resting = quietFrames >= static_cast<std::int64_t>(quietSeconds * rate) &&
              framesSinceWrite >= static_cast<std::int64_t>(afterWriteSeconds * rate);
}

} // namespace zax
