#pragma once
// A sound effect described by its FM parameters, as written in data/sounds/,
// and the fifteen OPL2 register writes that play it.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace zax::soundbank {

struct Operator {
    int multiplier = 1; // frequency multiple: 0 (one half), 1..10, 12, 15
    int level = 0;      // total level: attenuation in 0.75 dB steps, 0..63
    int attack = 15;    // envelope rates 0 (never) .. 15 (fastest)
    int decay = 0;
    int sustain = 0; // sustain level: attenuation in 3 dB steps, 0..15
    int release = 0;
    int waveform = 0;       // 0 sine, 1 half sine, 2 absolute sine, 3 quarter sine
    int scaling = 0;        // key scale level 0..3: quieter towards high notes
    bool sustained = false; // hold at the sustain level until key-off
    bool rateScaling = false;
    bool tremolo = false;
    bool vibrato = false;
};

struct Patch {
    int record = 0;        // 1..N in the bank
    int channel = -1;      // 0..8
    double frequency = 0;  // Hz; the block and F-number are derived from it
    int feedback = 0;      // 0..7
    bool additive = false; // false: the modulator drives the carrier (FM)
    Operator modulator;
    Operator carrier;
};

using Record = std::array<std::pair<std::uint8_t, std::uint8_t>, 15>;

// The patch of a description; an error "line N: ..." when it is not valid.
Patch parsePatch(const std::string& text, std::string& error);

// F-number and block of a frequency: the lowest block that holds it, for
// the finest pitch. False when the frequency is outside the chip's range.
bool noteFor(double frequency, int& fnumber, int& block);

// Key-off first, so a sound still ringing restarts; then the wave-select
// enable, both operators, feedback/connection and the pitch; key-on last.
Record encodePatch(const Patch& patch);

} // namespace zax::soundbank
