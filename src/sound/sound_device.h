#pragma once
// The sound hardware behind the I/O ports, as a program would find it on a
// card: an OPL2 chip at 0x388 (register select) and 0x389 (data), and the
// Sound Blaster mixer at sbBase + 4 (register select) and sbBase + 5 (data),
// of which only the master volume (register 0x22) changes the output.
//
// The chip is AdPlug's Nuked OPL emulator. Output is interleaved 16-bit
// stereo: the chip's one output on both sides, lifted by the card's output
// stage (chipOutputGain) and each scaled by its master volume level. The
// rate is the chip's own 49,716 Hz (14.318 MHz / 288) by default, so every
// output frame is one chip sample and a write lands on the chip sample it
// was made at, with no resampling in between. A host whose audio device
// wants another rate can ask for it; the emulator then interpolates between
// chip samples.
//
// The chip latches a register write about two samples after the one before
// it, as the status-read pauses between writes do on the card; a burst of
// writes made at one moment therefore settles within a millisecond.
//
// Between sounds the chip rests. Once every operator's envelope has run out
// (and no write is waiting in the chip, and the rhythm section is off), the
// card gives silence: the emulator's operators at full attenuation still
// give -1 on the negative half of their phase, a ripple of one step that
// the OPL2 itself does not make. From then on nothing can sound until the
// next data write, so the emulator is not run at all; that write first
// brings the chip's counters, phases and noise forward over the frames it
// skipped, in closed form, so that the chip goes on exactly as if it had
// run through them.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

typedef struct _opl3_chip opl3_chip;

namespace zax {

// A byte written to an I/O port at a time in seconds.
struct TimedPortWrite {
    double time;
    std::uint16_t port;
    std::uint8_t value;
};

constexpr int oplChipRate = 49716;
constexpr std::uint8_t mixerPowerOnMasterVolume = 0xFF; // left 15, right 15

// The emulator puts one operator at full level at about +-4,084, an eighth
// of the 16-bit range, so that eight channels at full level fit. The game
// sounds few at once, so the output stage lifts the chip by 8 dB: its
// loudest sound then peaks near -8 dBFS, and louder sums are clamped. The
// one output gain of every host (window, WAV file, browser).
constexpr float chipOutputGain = 2.5f;

// Whether the emulator stops while the chip is silent. Both ways give the
// same samples; running through is for proving that.
enum class ChipRests { yes, no };

class SoundDevice {
  public:
    explicit SoundDevice(int rate = oplChipRate, std::uint16_t sbBase = 0x220,
                         ChipRests rests = ChipRests::yes);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    int rate() const { return outputRate; }

    // One port write, taking effect at the current output position.
    void write(std::uint16_t port, std::uint8_t value);
    // The next `frames` frames (2 x frames samples, left first).
    void render(std::int16_t* out, int frames);

    // Frames rendered so far; frame 0 is time 0.
    std::int64_t position() const { return renderedFrames; }
    // The first frame at or after `time`: where a write made then is heard.
    std::int64_t frameAt(double time) const;
    // Renders the next `frames` frames, applying the writes (sorted by time)
    // at their frames; a write whose frame has already passed is applied at
    // once. Returns how many writes were used; the rest lie at or after the
    // end of this block.
    std::size_t renderTimed(std::span<const TimedPortWrite> writes, std::int16_t* out, int frames);

    // The master volume's gains now, 1 at level 15, 0 at level 0.
    float leftGain() const { return gainLeft; }
    float rightGain() const { return gainRight; }

    // Silent until the next data write: rendering costs nothing now.
    bool resting() const { return rests && silent && restable; }

  private:
    void writeMixer(std::uint8_t index, std::uint8_t value);
    void wake();

    std::unique_ptr<opl3_chip> chip;
    bool rests;
    bool silent = true;       // every envelope off, nothing waiting: the card is quiet
    bool restable = true;     // and the skipped frames can be caught up exactly
    std::int64_t skipped = 0; // output frames not run through the emulator
    int outputRate;
    std::uint16_t mixerAddressPort;
    std::uint16_t mixerDataPort;
    std::uint8_t oplRegister = 0;
    std::uint8_t mixerRegister = 0;
    float gainLeft = 1;
    float gainRight = 1;
    std::int64_t renderedFrames = 0;
};

// The gain of a 4-bit mixer level: 15 is full, each step below is 4 dB
// quieter, 0 is silent.
float mixerLevelGain(int level);

// What a fresh device makes of the writes (sorted by time) over [0, endTime]:
// frameAt(endTime) frames of interleaved stereo.
std::vector<std::int16_t> renderPortWrites(std::span<const TimedPortWrite> writes, double endTime,
                                           int rate = oplChipRate);

} // namespace zax
