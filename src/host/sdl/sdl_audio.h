#pragma once
// Sound out of the window host: the emulated OPL2 chip and mixer, fed by an
// SDL audio device. The game's thread stamps every port write with the host
// clock and queues it; the audio callback places each write on the device's
// frame timeline at its own moment plus a fixed latency, so the chip hears
// the writes with the spacing they were made at, one block after they were
// made: a block is 128 frames, 2.7 ms, so that a write is heard 5.3 ms after
// it was made (the block it waits for and the block it lands in). A power
// of two: asked for another size, SDL 2.26's dummy driver rounds the block
// up and asks the callback for more bytes than its buffer holds.
//
// While the chip rests, the callback does not return: it sleeps until the
// game writes to the chip, so the audio thread wakes for nothing between
// sounds. The device plays out what it has and then runs dry, as it would
// with silence, and the write that ends the rest is rendered at once.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/sdl/sdl_clock.h"
#include "sound/sound_device.h"

namespace zax {

constexpr int audioRate = 48000;
constexpr int audioBlockFrames = 128;

// Where host times fall on the device's frame timeline. At each callback,
// made at host time `now` for the frames [first, first + count), a write
// made at `now` belongs at frame first + count: the start of the next
// block. Callbacks come with jitter, so the offset is smoothed; a jump
// beyond `resyncSeconds` (a stall, a resumed device) is taken at once.
struct AudioTimeline {
    double rate = audioRate;
    bool anchored = false;
    double anchor = 0; // host time of device frame 0
    static constexpr double smoothing = 0.02;
    static constexpr double resyncSeconds = 0.05;

    // Returns how much later than the timeline expected this callback
    // came (0 for the first): later than a block means the device had
    // played everything it was given and ran dry.
    double atCallback(double now, std::int64_t first, int count);
    // The time on the device's timeline (frame / rate) of a host time.
    double deviceTime(double hostTime) const { return hostTime - anchor; }
};

// Writes kept while the callback sleeps before it is woken anyway, so that
// the queue of mixer writes (which do not wake a resting chip) stays short.
constexpr std::size_t audioQueueWakeWrites = 4096;

struct AudioOut {
    SDL_AudioDeviceID device = 0;
    const HostClock* clock = nullptr;
    int rate = 0;
    int blockFrames = 0;

    // Opens the default device; false with the reason when there is none.
    bool open(const HostClock& hostClock, std::string& error);
    void close();
    // Queues a port write made at host time t (any thread but the callback).
    void write(double t, std::uint16_t port, std::uint8_t value);
    // From the write to the device starting to play it: the block it waits
    // for and the block it lands in.
    double latencySeconds() const { return rate ? 2.0 * blockFrames / rate : 0; }

    // The player's volume, 0 for silence, applied to the device's output
    // (the chip runs on, so that a sound turned up again is where it was).
    std::atomic<float> gain{1};

    // The callback's side.
    void fill(std::int16_t* out, int frames);
    void render(std::int16_t* out, int frames);
    std::unique_ptr<SoundDevice> chip;
    AudioTimeline timeline;
    std::mutex lock;
    std::condition_variable woken;
    std::vector<TimedPortWrite> incoming; // host times, under `lock`
    bool chipWritten = false;             // a chip write in `incoming`, under `lock`
    bool closing = false;                 // under `lock`
    std::vector<TimedPortWrite> pending;  // host times, callback only
    std::vector<TimedPortWrite> placed;   // chip times, callback only
    std::int64_t deviceFrames = 0;        // frames given to the device
    std::atomic<long> underruns{0};       // callbacks that came after the device ran dry
    std::atomic<long> rests{0};           // times the callback slept while the chip rested
    std::string priority; // what the audio thread was granted, set by its first callback
    // How fast the device takes frames while it plays (not while the chip
    // rests): a driver that paces itself in whole milliseconds (SDL's disk
    // and dummy drivers) asks for more than its rate. Callback only; read
    // after close().
    double paceSeconds = 0;
    std::int64_t paceFrames = 0;
    std::chrono::steady_clock::time_point lastMark{};
    int lastFrames = 0;
};

} // namespace zax
