/*
 * Carries port writes from the game's thread to the emulated chip and renders them in the device's
 * callback. write() queues a write with its host time under the lock. The callback enters at
 * fill(), where render() takes the queue, moves the times onto the device's timeline and has the
 * chip render the block, and then the gain is applied. open() has to succeed before write() queues
 * anything, and close() wakes a sleeping callback before it shuts the device.
 */
#include "host/sdl/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/sdl/sdl_priority.h"
#include "sound/sound.h"

namespace zax {

namespace {

// A frame is two 16-bit samples, four bytes, so 512 bytes are 128 frames.
void callback(void* user, Uint8* stream, int bytes) {
    static_cast<AudioOut*>(user)->fill(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

// The sound libraries below SDL (alsa-lib) report a missing device on
// stderr by themselves, line after line; the game says it once, itself.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        int null = ::open("/dev/null", O_WRONLY);
        if (null < 0) return;
        // Text still buffered must reach the real stderr before descriptor 2 is redirected.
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

double AudioTimeline::atCallback(double now, std::int64_t first, int count) {
    // At 48000 Hz, a callback at 10 s for frames 4800 to 4927 puts frame 0 at 10 - 4928 / 48000. A
    // write made at 10 s then lands on frame 4928, the first of the next block.
    double candidate = now - static_cast<double>(first + count) / rate;
    if (!anchored) {
        anchor = candidate;
        anchored = true;
        return 0;
    }
    double late = candidate - anchor;
    // Small errors move the anchor by a fiftieth: a callback 1 ms late shifts it by 0.02 ms.
    if (std::abs(late) > resyncSeconds)
        anchor = candidate;
    else
        anchor += smoothing * late;
    return late;
}

bool AudioOut::open(const HostClock& hostClock, std::string& error) {
    clock = &hostClock;
    QuietStderr quiet;
    allowRealtimeThreads();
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
    // Rate and block size may differ from the request, so they are read back from `have`. Format
    // and channels may not, and fill() relies on that for its four bytes a frame.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    rate = have.freq;
    blockFrames = have.samples;
    // The device opens paused. The chip and the timeline's rate must be in place before it is
    // unpaused, since the callback uses both.
    chip = std::make_unique<SoundDevice>(rate);
    timeline.rate = rate;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioOut::close() {
    if (device == 0) return;
    {
        // SDL_CloseAudioDevice waits for the callback to return, and that may be asleep in
        // render(). Setting the flag under the lock keeps the wake-up from slipping in between its
        // check and its sleep.
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    woken.notify_all();
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::write(double t, std::uint16_t port, std::uint8_t value) {
    if (device == 0) return;
    bool wake;
    {
        std::lock_guard<std::mutex> guard(lock);
        incoming.push_back({t, port, value});
        chipWritten = chipWritten || port == oplDataPort;
        // Mixer writes alone wake nobody until the queue holds 4096. A chip write wakes the
        // callback, and the flag stays set until render() takes the queue.
        wake = chipWritten || incoming.size() >= audioQueueWakeWrites;
    }
    if (wake) woken.notify_one();
}

void AudioOut::fill(std::int16_t* out, int frames) {
    // No frames have been given out only on the first call, and the priority has to be raised from
    // the audio thread itself.
    if (deviceFrames == 0) priority = raiseThisThread(audioThreadPriority);
    render(out, frames);
    const float g = gain.load(std::memory_order_relaxed);
    if (g == 1) return;
    for (int i = 0; i < frames * 2; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(out[i] * g));
}

void AudioOut::render(std::int16_t* out, int frames) {
    bool slept = false;
    const auto entered = std::chrono::steady_clock::now();
    // The time since the last mark is set against the frames handed out then; the first callback
    // has none to measure.
    if (lastFrames) {
        paceSeconds += std::chrono::duration<double>(entered - lastMark).count();
        paceFrames += lastFrames;
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        // A chip write taken earlier may still be waiting for a later block; sleeping now would
        // hold it back.
        auto chipWaiting = [&] {
            return std::any_of(pending.begin(), pending.end(),
                               [](const TimedPortWrite& w) { return w.port == oplDataPort; });
        };
        if (chip->resting() && !chipWritten && !closing && !chipWaiting()) {
            rests.fetch_add(1, std::memory_order_relaxed);
            // Bounded, so that SDL closing the device behind our back
            // (SDL_Quit) waits a second at most.
            woken.wait_for(guard, std::chrono::seconds(1), [&] {
                return chipWritten || closing || incoming.size() >= audioQueueWakeWrites;
            });
            slept = true;
        }
        pending.insert(pending.end(), incoming.begin(), incoming.end());
        incoming.clear();
        chipWritten = false;
    }
    const std::int64_t first = deviceFrames;
    deviceFrames += frames;
    // Marking after the sleep keeps the rest out of the pace figures.
    lastMark = slept ? std::chrono::steady_clock::now() : entered;
    lastFrames = frames;
    // After a sleep the device has run dry on purpose: the timeline starts
    // again from this callback.
    if (slept) timeline.anchored = false;
    // At 128 frames and 48000 Hz, a callback more than 2.67 ms late counts as an underrun.
    if (timeline.atCallback(clock->now(), first, frames) > static_cast<double>(frames) / rate)
        underruns.fetch_add(1, std::memory_order_relaxed);
    placed.clear();
    // `pending` keeps host times, so writes left over are placed afresh each time with the anchor
    // as it stands now.
    for (const TimedPortWrite& w : pending)
        placed.push_back({timeline.deviceTime(w.time), w.port, w.value});
    std::size_t used = chip->renderTimed(placed, out, frames);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
}

} // namespace zax
