// The sound card for the page's audio thread: the same emulated OPL2 chip
// and mixer as the window's, built as a wasm module of its own that the
// audio worklet runs. The page stamps each port write with the audio
// context's time at which it is to be heard; every render quantum the
// writes are placed on the chip's frames at those times. Between sounds the
// emulator rests, as in the window, and the worklet is told so that it can
// leave the quantum's silence as the browser gave it.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sound/sound_device.h"

namespace {

struct Chip {
    explicit Chip(int rate) : device(rate) {}
    zax::SoundDevice device;
    std::vector<zax::TimedPortWrite> pending; // context times, in order
    std::vector<zax::TimedPortWrite> placed;  // chip times
    std::vector<std::int16_t> out;
};

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Chip* zchip_new(int rate) {
    return new Chip(rate);
}

EMSCRIPTEN_KEEPALIVE void zchip_write(Chip* chip, double time, int port, int value) {
    // Writes come in the order they were made; a stamp may not go back.
    if (!chip->pending.empty()) time = std::max(time, chip->pending.back().time);
    chip->pending.push_back(
        {time, static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value)});
}

// Renders `frames` frames starting at context time `blockTime`; returns the
// interleaved stereo samples, or null when they are all silence.
EMSCRIPTEN_KEEPALIVE const std::int16_t* zchip_render(Chip* chip, int frames, double blockTime) {
    chip->out.resize(static_cast<std::size_t>(frames) * 2);
    const bool resting = chip->device.resting() && chip->pending.empty();
    // Writes are placed from this block's start on the chip's own frames.
    double chipTime = static_cast<double>(chip->device.position()) / chip->device.rate();
    chip->placed.clear();
    for (const zax::TimedPortWrite& w : chip->pending)
        chip->placed.push_back({w.time - blockTime + chipTime, w.port, w.value});
    std::size_t used = chip->device.renderTimed(chip->placed, chip->out.data(), frames);
    chip->pending.erase(chip->pending.begin(),
                        chip->pending.begin() + static_cast<std::ptrdiff_t>(used));
    return resting ? nullptr : chip->out.data();
}
}
