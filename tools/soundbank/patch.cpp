/*
 * Turns the text of a sound description into a checked Patch, and a Patch into register writes.
 * parsePatch strips comments and gives each line to parseLine, which fills the Patch or passes
 * operator lines to parseOperator; a failing helper sets why, and parsePatch puts the line number
 * before it. encodePatch checks nothing itself and relies on the ranges parsePatch enforced.
 */
#include "patch.h"

#include <cmath>
#include <sstream>

namespace zax::soundbank {

namespace {

constexpr double chipRate = 49716.0;
// Register offset of each channel's modulator, with the carrier 3 higher: channel 3 uses 8 and 11.
constexpr int operatorOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

bool validMultiplier(int m) {
    return (m >= 0 && m <= 10) || m == 12 || m == 15;
}

struct Range {
    int low, high;
};

// One `name value` of an operator line into the operator.
bool setOperatorField(Operator& op, const std::string& name, int value, std::string& why) {
    struct Field {
        const char* name;
        int Operator::*field;
        Range range;
    };
    static const Field fields[] = {
        {"multiplier", &Operator::multiplier, {0, 15}}, {"level", &Operator::level, {0, 63}},
        {"attack", &Operator::attack, {0, 15}},         {"decay", &Operator::decay, {0, 15}},
        {"sustain", &Operator::sustain, {0, 15}},       {"release", &Operator::release, {0, 15}},
        {"waveform", &Operator::waveform, {0, 3}},      {"scaling", &Operator::scaling, {0, 3}},
    };
    static const struct {
        const char* name;
        bool Operator::*field;
    } flags[] = {{"sustained", &Operator::sustained},
                 {"rate-scaling", &Operator::rateScaling},
                 {"tremolo", &Operator::tremolo},
                 {"vibrato", &Operator::vibrato}};
    for (const auto& f : fields) {
        if (name != f.name) continue;
        // 11, 13 and 14 lie inside the multiplier's 0..15 range but are not valid multiples, hence
        // the second test.
        if (value < f.range.low || value > f.range.high ||
            (f.field == &Operator::multiplier && !validMultiplier(value))) {
            why = name + " " + std::to_string(value) + " is out of range";
            return false;
        }
        op.*f.field = value;
        return true;
    }
    for (const auto& f : flags) {
        if (name != f.name) continue;
        if (value != 0 && value != 1) {
            why = name + " takes 0 or 1";
            return false;
        }
        op.*f.field = value == 1;
        return true;
    }
    why = "unknown operator setting " + name;
    return false;
}

// Takes name and number pairs until the line runs out, as in `attack 12 decay 3`. Pairs before a
// bad one stay stored.
bool parseOperator(std::istringstream& words, Operator& op, std::string& why) {
    std::string name;
    while (words >> name) {
        int value;
        if (!(words >> value)) {
            why = name + " needs a number";
            return false;
        }
        if (!setOperatorField(op, name, value, why)) return false;
    }
    return true;
}

bool parseLine(const std::string& line, Patch& patch, std::string& why) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) return true;
    // Operator lines return at once: parseOperator consumes the whole line, so the leftover check
    // below is not needed.
    if (key == "modulator") return parseOperator(words, patch.modulator, why);
    if (key == "carrier") return parseOperator(words, patch.carrier, why);
    if (key == "connection") {
        std::string kind;
        words >> kind;
        if (kind != "fm" && kind != "additive") {
            why = "connection is fm or additive";
            return false;
        }
        patch.additive = kind == "additive";
    } else if (key == "frequency") {
        if (!(words >> patch.frequency)) {
            why = "frequency needs a number of Hz";
            return false;
        }
    } else if (key == "record" || key == "channel" || key == "feedback") {
        int value;
        if (!(words >> value)) {
            why = key + " needs a number";
            return false;
        }
        if (key == "record") patch.record = value;
        if (key == "channel") patch.channel = value;
        if (key == "feedback") patch.feedback = value;
    } else {
        why = "unknown setting " + key;
        return false;
    }
    // An integer read stops at the first character that does not fit, so `channel 3.5` stores 3
    // and fails here on `.5`.
    std::string rest;
    if (words >> rest) {
        why = "unexpected " + rest;
        return false;
    }
    return true;
}

// The multiplier must fit the low four bits beneath the flags; sustained alone with multiplier 1
// gives 0x21.
std::uint8_t operatorFlags(const Operator& op) {
    return static_cast<std::uint8_t>(op.tremolo << 7 | op.vibrato << 6 | op.sustained << 5 |
                                     op.rateScaling << 4 | op.multiplier);
}

} // namespace

// error is set on failure but never cleared, so pass it in empty. A Patch comes back either way,
// perhaps half filled.
Patch parsePatch(const std::string& text, std::string& error) {
    Patch patch;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::string why;
        if (!parseLine(line, patch, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return patch;
        }
    }
    int fnumber, block;
    // The defaults of record, channel and frequency fall outside these ranges, so a setting left
    // out is caught like a bad value.
    if (patch.record < 1)
        error = "record number missing";
    else if (patch.channel < 0 || patch.channel > 8)
        error = "channel 0..8 missing";
    else if (patch.feedback < 0 || patch.feedback > 7)
        error = "feedback is 0..7";
    else if (!noteFor(patch.frequency, fnumber, block))
        error = "frequency missing or outside the chip's range";
    return patch;
}

// Each higher block halves f, so the first fit has the largest F-number: 440 Hz gives 1160 in
// block 3, too big, then 580 in block 4. Zero Hz rounds to 0 in every block and fails.
bool noteFor(double frequency, int& fnumber, int& block) {
    for (block = 0; block < 8; ++block) {
        double f = frequency * std::ldexp(1.0, 20 - block) / chipRate;
        fnumber = static_cast<int>(std::lround(f));
        if (fnumber >= 1 && fnumber <= 1023) return true;
    }
    return false;
}

// Needs a patch that parsePatch accepted: the channel indexes operatorOffset unchecked and
// noteFor's result is ignored.
Record encodePatch(const Patch& p) {
    int fnumber = 0, block = 0;
    noteFor(p.frequency, fnumber, block);
    const auto ch = static_cast<std::uint8_t>(p.channel);
    // The block sits above the top two F-number bits. For 440 Hz, block 4 and F-number 580 give
    // 0x12 here, 0x44 as the low byte and 0x32 with key-on.
    const auto pitchHigh = static_cast<std::uint8_t>(block << 2 | fnumber >> 8);
    const int mod = operatorOffset[p.channel];
    const int car = mod + 3;
    auto reg = [](int r) { return static_cast<std::uint8_t>(r); };
    auto val = [](int v) { return static_cast<std::uint8_t>(v); };
    const Operator& m = p.modulator;
    const Operator& c = p.carrier;
    return Record{{
        {reg(0xB0 + ch), pitchHigh}, // key off
        {reg(0x01), val(0x20)},      // waveform select on
        {reg(0x20 + mod), operatorFlags(m)},
        {reg(0x40 + mod), val(m.scaling << 6 | m.level)},
        {reg(0x60 + mod), val(m.attack << 4 | m.decay)},
        {reg(0x80 + mod), val(m.sustain << 4 | m.release)},
        {reg(0xE0 + mod), val(m.waveform)},
        {reg(0x20 + car), operatorFlags(c)},
        {reg(0x40 + car), val(c.scaling << 6 | c.level)},
        {reg(0x60 + car), val(c.attack << 4 | c.decay)},
        {reg(0x80 + car), val(c.sustain << 4 | c.release)},
        {reg(0xE0 + car), val(c.waveform)},
        {reg(0xC0 + ch), val(p.feedback << 1 | (p.additive ? 1 : 0))},
        {reg(0xA0 + ch), val(fnumber & 0xFF)},
        {reg(0xB0 + ch), val(0x20 | pitchHigh)}, // key on
    }};
}

} // namespace zax::soundbank
