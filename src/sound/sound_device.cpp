#include "sound/sound_device.h"

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "sound/sound.h"

namespace zax {

namespace {

constexpr int mixerReset = 0x00;

std::int16_t scaled(std::int16_t sample, float gain) {
    float v = std::nearbyint(static_cast<float>(sample) * gain);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// What the emulator keeps of the chip, read and brought forward here. The
// constants and tables are the emulator's own: its envelope states, its
// resampler's fraction bits, its frequency multipliers (twice the chip's),
// its key scale shifts and the envelope generator's step patterns.
enum : std::uint8_t {
    envelopeOff,
    envelopeAttack,
    envelopeDecay,
    envelopeSustain,
    envelopeRelease
};
constexpr int resampleFraction = 10;
constexpr std::array<std::uint32_t, 16> multipliers = {1,  2,  4,  6,  8,  10, 12, 14,
                                                       16, 18, 20, 20, 24, 24, 30, 30};
constexpr std::array<std::uint8_t, 4> keyScaleShifts = {8, 1, 2, 0};
constexpr std::uint8_t envelopeSteps[3][4][8] = {{{0, 0, 0, 0, 0, 0, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0}},
                                                 {{0, 1, 0, 1, 0, 1, 0, 1},
                                                  {0, 1, 0, 1, 1, 1, 0, 1},
                                                  {0, 1, 1, 1, 0, 1, 1, 1},
                                                  {0, 1, 1, 1, 1, 1, 1, 1}},
                                                 {{1, 1, 1, 1, 1, 1, 1, 1},
                                                  {2, 2, 1, 1, 1, 1, 1, 1},
                                                  {2, 2, 1, 1, 2, 2, 1, 1},
                                                  {2, 2, 2, 2, 2, 2, 1, 1}}};
constexpr std::uint8_t envelopeStepRows[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2};
constexpr std::int8_t envelopeStepShifts[16] = {0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, -1, -2};
// An operator attenuated by this much (in the envelope's 0.1875 dB steps)
// gives 0 or -1 whatever its phase: 72 dB below full level.
constexpr int silentAttenuation = 0x180;
// The OPL2's 18 operators; the OPL3's second bank is never written here.
constexpr int operators = 18;
// Chip samples run through the emulator after a closed-form catch-up: a
// feedback operator's sign depends on its last two outputs only at the two
// phases where -1 crosses a half wave, and with the phase steps allowed at
// rest (below) those phases lie at least three samples apart, so within
// four samples its output no longer depends on what came before; four more
// settle the feedback, the mix and the resampler's two samples.
constexpr std::int64_t settleSamples = 8;

bool writeWaiting(const opl3_chip& c) {
    const auto& last = c.writebuf[(c.writebuf_last + OPL_WRITEBUF_SIZE - 1) % OPL_WRITEBUF_SIZE];
    return (last.reg & 0x200) != 0;
}

// Silent until the next write: no operator is rising, and each is already
// attenuated so far that, its envelope only falling from here, it can never
// again give more than the ripple.
bool chipSilent(const opl3_chip& c) {
    if ((c.rhy & 0x20) != 0 || writeWaiting(c)) return false;
    for (int i = 0; i < operators; ++i) {
        const opl3_slot& s = c.slot[i];
        if (s.eg_gen == envelopeOff) continue;
        if (s.eg_gen == envelopeAttack ||
            s.eg_rout + (s.reg_tl << 2) + (s.eg_ksl >> keyScaleShifts[s.reg_ksl & 3]) <
                silentAttenuation)
            return false;
    }
    return true;
}

int envelopeRate(const opl3_slot& s, std::uint8_t reg) {
    if (reg == 0) return 0;
    const int scale = s.reg_ksr ? s.channel->ksv : s.channel->ksv >> 2;
    return std::min((reg << 2) + scale, 0x3c);
}

void updateEnvelopeRate(opl3_slot& s) {
    switch (s.eg_gen) {
    case envelopeOff:
    case envelopeAttack: s.eg_rate = static_cast<std::uint8_t>(envelopeRate(s, s.reg_ar)); break;
    case envelopeDecay: s.eg_rate = static_cast<std::uint8_t>(envelopeRate(s, s.reg_dr)); break;
    default: s.eg_rate = static_cast<std::uint8_t>(envelopeRate(s, s.reg_rr)); break;
    }
}

// An envelope that will still move while the chip is silent: decaying or
// releasing at a rate above zero.
bool envelopeMoving(const opl3_slot& s) {
    if (s.eg_gen == envelopeOff || (s.eg_rate >> 2) == 0) return false;
    return !(s.eg_gen == envelopeSustain && s.reg_type);
}

// One sample of the emulator's envelope generator for a falling envelope.
void stepEnvelope(opl3_slot& s, std::uint16_t timer) {
    const int high = s.eg_rate >> 2, low = s.eg_rate & 3;
    const int shift = envelopeStepShifts[high];
    const auto& steps = envelopeSteps[envelopeStepRows[high]][low];
    std::uint8_t inc = 0;
    if (shift > 0) {
        if ((timer & ((1 << shift) - 1)) == 0) inc = steps[(timer >> shift) & 7];
    } else {
        inc = static_cast<std::uint8_t>(steps[timer & 7] << -shift);
    }
    s.eg_inc = inc;
    switch (s.eg_gen) {
    case envelopeDecay:
        if (s.eg_rout >= s.reg_sl << 4) {
            s.eg_gen = envelopeSustain;
            updateEnvelopeRate(s);
            return;
        }
        s.eg_rout = static_cast<std::int16_t>(s.eg_rout + inc);
        return;
    case envelopeSustain:
        if (s.reg_type) return;
        [[fallthrough]];
    case envelopeRelease:
        if (s.eg_rout >= 0x1ff) {
            s.eg_gen = envelopeOff;
            s.eg_rout = 0x1ff;
            updateEnvelopeRate(s);
            return;
        }
        s.eg_rout = static_cast<std::int16_t>(s.eg_rout + inc);
        return;
    default: s.eg_rout = 0x1ff; return;
    }
}

// The emulator's phase step of an operator at one vibrato position.
std::uint32_t phaseStep(const opl3_chip& c, const opl3_slot& s, int vibpos) {
    std::uint16_t fnum = s.channel->f_num;
    if (s.reg_vib) {
        std::int8_t range = static_cast<std::int8_t>((fnum >> 7) & 7);
        if (!(vibpos & 3))
            range = 0;
        else if (vibpos & 1)
            range = static_cast<std::int8_t>(range >> 1);
        range = static_cast<std::int8_t>(range >> c.vibshift);
        if (vibpos & 4) range = static_cast<std::int8_t>(-range);
        fnum = static_cast<std::uint16_t>(fnum + range);
    }
    std::uint32_t base = (static_cast<std::uint32_t>(fnum) << s.channel->block) >> 1;
    return (base * multipliers[s.reg_mult & 15]) >> 1;
}

// Whether frames skipped now can be caught up exactly: every operator that
// feeds back on itself with a wave that goes negative must move its phase
// by 1 to 255 steps of the wave's 1,024 a sample (48 Hz to 12 kHz).
bool catchUpExact(const opl3_chip& c) {
    for (int i = 0; i < operators; ++i) {
        const opl3_slot& s = c.slot[i];
        if (s.channel->fb == 0 || s.mod != &s.fbmod || (s.reg_wf != 0 && s.reg_wf < 4)) continue;
        for (int v = 0; v < 8; ++v) {
            std::uint32_t step = phaseStep(c, s, v);
            if (step < 512 || step > 255 * 512) return false;
        }
    }
    return true;
}

// The noise generator's shift register is linear: n steps of it are one
// matrix over GF(2), kept as the powers L^(2^k) by their columns.
struct NoiseJump {
    std::array<std::array<std::uint32_t, 32>, 64> powers{};
    static std::uint32_t step(std::uint32_t n) { return ((n & 1) ? n ^ 0x800302 : n) >> 1; }
    static std::uint32_t apply(const std::array<std::uint32_t, 32>& m, std::uint32_t n) {
        std::uint32_t r = 0;
        for (int b = 0; n != 0; ++b, n >>= 1)
            if (n & 1) r ^= m[b];
        return r;
    }
    NoiseJump() {
        for (int b = 0; b < 32; ++b)
            powers[0][b] = step(std::uint32_t{1} << b);
        for (int k = 1; k < 64; ++k)
            for (int b = 0; b < 32; ++b)
                powers[k][b] = apply(powers[k - 1], powers[k - 1][b]);
    }
    std::uint32_t after(std::uint32_t n, std::uint64_t steps) const {
        for (int k = 0; steps != 0; ++k, steps >>= 1)
            if (steps & 1) n = apply(powers[k], n);
        return n;
    }
};

// n chip samples of a silent chip without running the emulator: what
// moves is the timer, the tremolo and vibrato positions, the noise, the
// write buffer's clock, every operator's phase and the envelopes still
// falling. The operators' outputs (0 or -1) are left; the samples run after
// this put them right.
void advanceSilent(opl3_chip& c, std::uint64_t n) {
    const std::uint64_t timer = c.timer;
    // Falling envelopes step until they stop: off, or at a steady level.
    for (int i = 0; i < operators; ++i) {
        opl3_slot& s = c.slot[i];
        for (std::uint64_t k = 0; k < n && envelopeMoving(s); ++k)
            stepEnvelope(s, static_cast<std::uint16_t>(timer + k));
    }
    std::array<std::array<std::uint32_t, 8>, operators> steps{};
    for (int i = 0; i < operators; ++i)
        for (int v = 0; v < 8; ++v)
            steps[i][v] = phaseStep(c, c.slot[i], c.slot[i].reg_vib ? v : 0);
    // The vibrato position moves after each sample whose timer ends in 0x3ff.
    std::uint64_t t = timer, left = n;
    std::uint8_t vibpos = c.vibpos;
    while (left > 0) {
        std::uint64_t run = std::min<std::uint64_t>(left, 1024 - (t & 1023));
        for (int i = 0; i < operators; ++i)
            c.slot[i].pg_phase += static_cast<std::uint32_t>(steps[i][vibpos] * run);
        t += run;
        left -= run;
        if ((t & 1023) == 0) vibpos = (vibpos + 1) & 7;
    }
    c.vibpos = vibpos;
    const std::uint64_t tremoloSteps = (timer + n) / 64 - timer / 64;
    c.tremolopos = static_cast<std::uint8_t>((c.tremolopos + tremoloSteps) % 210);
    c.tremolo = static_cast<std::uint8_t>(
        (c.tremolopos < 105 ? c.tremolopos : 210 - c.tremolopos) >> c.tremoloshift);
    c.timer = static_cast<std::uint16_t>(timer + n);
    static const NoiseJump noise;
    c.noise = noise.after(c.noise, n);
    c.writebuf_samplecnt += n;
}

// Brings a silent chip forward over `frames` output frames, as rendering
// them would have, but for the frames' samples themselves (silence).
void catchUp(opl3_chip& c, std::int64_t frames) {
    if (frames <= 0) return;
    // The resampler runs the chip whenever its count reaches the ratio.
    const std::int64_t ratio = c.rateratio;
    const std::int64_t count = c.samplecnt + (std::int64_t{1} << resampleFraction) * (frames - 1);
    const std::int64_t samples = count / ratio;
    c.samplecnt =
        static_cast<std::int32_t>(count - samples * ratio + (std::int64_t{1} << resampleFraction));
    const std::int64_t run = std::min(samples, settleSamples);
    advanceSilent(c, static_cast<std::uint64_t>(samples - run));
    for (std::int64_t i = 0; i < run; ++i) {
        c.oldsamples[0] = c.samples[0];
        c.oldsamples[1] = c.samples[1];
        OPL3_Generate(&c, c.samples);
    }
}

} // namespace

float mixerLevelGain(int level) {
    level &= 15;
    if (level == 0) return 0;
    return std::pow(10.0f, -4.0f * static_cast<float>(15 - level) / 20.0f);
}

SoundDevice::SoundDevice(int rate, std::uint16_t sbBase, ChipRests rests)
    : chip(std::make_unique<opl3_chip>()), rests(rests == ChipRests::yes), outputRate(rate),
      mixerAddressPort(static_cast<std::uint16_t>(sbBase + 4)),
      mixerDataPort(static_cast<std::uint16_t>(sbBase + 5)) {
    OPL3_Reset(chip.get(), static_cast<std::uint32_t>(rate));
    writeMixer(mixerMasterVolume, mixerPowerOnMasterVolume);
}

SoundDevice::~SoundDevice() = default;

void SoundDevice::write(std::uint16_t port, std::uint8_t value) {
    if (port == oplAddressPort)
        oplRegister = value;
    else if (port == oplDataPort) {
        wake();
        OPL3_WriteRegBuffered(chip.get(), oplRegister, value);
    } else if (port == mixerAddressPort)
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

void SoundDevice::wake() {
    if (!silent) return;
    catchUp(*chip, skipped);
    skipped = 0;
    silent = false;
}

void SoundDevice::render(std::int16_t* out, int frames) {
    if (frames <= 0) return;
    renderedFrames += frames;
    int i = 0;
    // The OPL2 has one output, which the card feeds to both sides; the
    // emulator's right side is the same signal taken a moment later.
    for (; i < frames && !silent; ++i) {
        std::int16_t two[2];
        OPL3_GenerateResampled(chip.get(), two);
        out[2 * i] = scaled(two[0], chipOutputGain * gainLeft);
        out[2 * i + 1] = scaled(two[0], chipOutputGain * gainRight);
        // Only a sum of ripples (-1 from up to 18 operators) can be silence.
        if (two[0] <= 0 && two[0] >= -operators && chipSilent(*chip)) {
            silent = true;
            restable = catchUpExact(*chip);
            out[2 * i] = out[2 * i + 1] = 0;
        }
    }
    if (i == frames) return;
    std::memset(out + 2 * i, 0, static_cast<std::size_t>(frames - i) * 4);
    if (rests && restable) {
        skipped += frames - i;
        return;
    }
    // Run through: the same chip, its ripple not heard.
    std::int16_t two[2];
    for (; i < frames; ++i)
        OPL3_GenerateResampled(chip.get(), two);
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

} // namespace zax
