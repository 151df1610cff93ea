#include "host/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zax {

namespace {

// A chip left alone whose output has stayed at (or a step from) zero this
// long has rung out and has nothing more to say until the next write; the
// callback then stops running the emulator, which is nearly all of the
// sound's cost. Its state is kept as it was, so nothing is lost: the
// silence in between is merely not computed.
constexpr double restAfterSeconds = 0.25;
constexpr int quietLevel = 2;

void callback(void* user, Uint8* stream, int bytes) {
    static_cast<AudioOut*>(user)->fill(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

bool isQuiet(const std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i)
        if (std::abs(samples[i]) > quietLevel) return false;
    return true;
}

// The sound libraries below SDL (alsa-lib) report a missing device on
// stderr by themselves, line after line; the game says it once, itself.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        int null = ::open("/dev/null", O_WRONLY);
        if (null < 0) return;
        std::fflush(stderr);
        saved = ::dup(2);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        if (saved < 0) return;
        ::dup2(saved, 2);
        ::close(saved);
    }
};

} // namespace

void AudioTimeline::atCallback(double now, std::int64_t first, int count) {
    double candidate = now - static_cast<double>(first + count) / rate;
    if (!anchored || std::abs(candidate - anchor) > resyncSeconds) {
        anchor = candidate;
        anchored = true;
        return;
    }
    anchor += smoothing * (candidate - anchor);
}

bool AudioOut::open(const HostClock& hostClock, std::string& error) {
    clock = &hostClock;
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = audioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = audioBlockFrames;
    want.callback = callback;
    want.userdata = this;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    rate = have.freq;
    blockFrames = have.samples;
    chip = std::make_unique<SoundDevice>(rate);
    timeline.rate = rate;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioOut::close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::write(double t, std::uint16_t port, std::uint8_t value) {
    if (device == 0) return;
    std::lock_guard<std::mutex> guard(lock);
    incoming.push_back({t, port, value});
}

void AudioOut::fill(std::int16_t* out, int frames) {
    {
        std::lock_guard<std::mutex> guard(lock);
        pending.insert(pending.end(), incoming.begin(), incoming.end());
        incoming.clear();
    }
    if (resting && pending.empty()) {
        std::memset(out, 0, static_cast<std::size_t>(frames) * 4);
        return;
    }
    if (resting) {
        // The chip's frame count stood still while it rested.
        timeline.anchored = false;
        resting = false;
        quietFrames = 0;
    }
    timeline.atCallback(clock->now(), chip->position(), frames);
    placed.clear();
    for (const TimedPortWrite& w : pending)
        placed.push_back({timeline.deviceTime(w.time), w.port, w.value});
    std::size_t used = chip->renderTimed(placed, out, frames);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (isQuiet(out, frames * 2) && pending.empty()) {
        quietFrames += frames;
        if (quietFrames >= static_cast<std::int64_t>(restAfterSeconds * rate)) resting = true;
    } else {
        quietFrames = 0;
    }
}

} // namespace zax
