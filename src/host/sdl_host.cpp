// The real game: an SDL window, keyboard and gamepads, and sound.
//
// The game runs on this thread and owns it; the host only gets control
// inside the game's waits and key polls. It shows the screen at every
// retrace the game waits for and, while the game polls the keyboard, at
// least once a refresh. Waits sleep, never spin: a wait of about a frame
// is one timed sleep on the steady clock; a longer one sleeps on the
// window's events (so that the window stays alive) and ends with a timed
// sleep; a loop of key polls sleeps from one refresh to the next, taking
// the keys that came meanwhile. Events are fetched about once a frame.
#include "host/sdl_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "base/errors.h"
#include "base/files.h"
#include "host/demo.h"
#include "host/render.h"
#include "host/sdl_audio.h"
#include "host/sdl_clock.h"
#include "host/sdl_gamepad.h"
#include "host/sdl_keymap.h"
#include "host/sdl_video.h"
#include "host/window_prefs.h"
#include "video/host.h"

namespace zax {

namespace {

constexpr double showInterval = 1.0 / 70.0; // while the game polls the keyboard
constexpr double pumpInterval = 0.004;      // events are fetched at most this often
constexpr double longWait = 0.02;           // longer waits sleep on the window's events

struct SdlHost final : Host {
    HostClock clock;
    Video video;
    AudioOut audio;
    Gamepads pads;
    bool liveKeys = true;
    bool polling = false; // the last call was a key poll that found nothing
    double lastShown = -1;
    double lastPump = -1;
    std::FILE* stats = nullptr;
    bool fullscreenToggled = false; // by the player, to be remembered
    int resizedScale = 0;           // the scale of a window the player resized

    double now() override { return clock.now(); }
    void sleepUntil(double t) override;
    void idle() override;
    void present() override;
    void portWrite(std::uint16_t port, std::uint8_t value) override {
        audio.write(now(), port, value);
    }

    void pumpEvents();
    void waitForEvents(double until);
    void handle(const SDL_Event& event);
    void showScreen(const char* why);
    void saveScreenshot();
};

void SdlHost::sleepUntil(double t) {
    polling = false;
    // A frame's wait is one timed sleep; a long one watches the window too.
    for (;;) {
        pumpEvents();
        double left = t - now();
        if (left <= 0) return;
        if (left <= longWait) break;
        waitForEvents(t - longWait);
    }
    clock.sleepUntil(t);
}

void SdlHost::idle() {
    // One empty poll is the game checking for a key in its frame: it costs
    // nothing. A second in a row is a loop waiting for a key: it sleeps
    // until the next refresh is due.
    if (!polling) {
        polling = true;
        pumpEvents();
    } else {
        // A key waits at most until that refresh, when it could show anyway.
        clock.sleepUntil(lastShown + showInterval);
        pumpEvents();
    }
    if (screen.keyCount == 0 && now() - lastShown >= showInterval) showScreen("poll");
}

void SdlHost::present() {
    polling = false;
    showScreen("retrace");
}

// Asking the window system for events costs a few system calls; a frame
// asks once, not at each of its waits.
void SdlHost::pumpEvents() {
    double t = now();
    if (t - lastPump < pumpInterval) return;
    lastPump = t;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

void SdlHost::waitForEvents(double until) {
    int ms = static_cast<int>((until - now()) * 1000.0);
    if (ms < 1) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms)) handle(event);
}

void SdlHost::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: throw ProgramExit{0};
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED && video.window &&
            !(SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP))
            resizedScale =
                std::max(1, std::min(event.window.data1 / screenWidth,
                                     event.window.data2 / pictureBaseHeight(video.aspect)));
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            video.stale = true;
            video.redraw();
        }
        return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: video.stale = true; return;
    case SDL_KEYDOWN:
        if (!event.key.repeat) {
            HostAction action = hostActionFor(event);
            if (action == HostAction::toggleFullscreen) {
                video.toggleFullscreen();
                fullscreenToggled = true;
            }
            if (action == HostAction::screenshot) saveScreenshot();
        }
        break;
    default: break;
    }
    std::vector<KeyPress> keys = pcKeysFor(event);
    std::vector<KeyPress> padKeys = pads.handle(event);
    keys.insert(keys.end(), padKeys.begin(), padKeys.end());
    if (liveKeys)
        for (const KeyPress& k : keys)
            pushKey(k); // a full queue drops the key, as the PC's did
}

// Stats: the time it was shown, the time since the last, and whether the
// game reached a retrace or was polling the keyboard.
void SdlHost::showScreen(const char* why) {
    double t = now();
    video.show(screen);
    if (stats) std::fprintf(stats, "%.6f %.6f %s\n", t, lastShown < 0 ? 0.0 : t - lastShown, why);
    lastShown = t;
}

void SdlHost::saveScreenshot() {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "zaxball-%04d.png", n);
        std::string path = (gameDirectory() / name).string();
        // Claiming the name first: an existing picture is never overwritten.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            std::cerr << "zaxball: cannot write " << path << ": " << std::strerror(errno) << "\n";
            return;
        }
        ::close(fd);
        std::string error;
        if (writePng(path, renderScreen(), error))
            std::cout << "zaxball: screenshot " << path << std::endl;
        else
            std::cerr << "zaxball: " << error << "\n";
        return;
    }
    std::cerr << "zaxball: no free screenshot name left in " << gameDirectory().string() << "\n";
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display can be reached; a game that nobody can see should say so
// instead. Only SDL_VIDEODRIVER may ask for those.
void useOnlyRealDisplays() {
    if (SDL_getenv("SDL_VIDEODRIVER")) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // Without a runtime directory the Wayland library only complains.
        if (name == "wayland" && !SDL_getenv("XDG_RUNTIME_DIR")) continue;
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

// What the player changed in the window is kept for the next start.
void rememberWindow(const SdlHost& host, const Options& options) {
    if (options.windowPrefsFile.empty() || (!host.fullscreenToggled && !host.resizedScale)) return;
    WindowPrefs prefs = readWindowPrefs(options.windowPrefsFile);
    if (host.fullscreenToggled)
        prefs.fullscreen = SDL_GetWindowFlags(host.video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (host.resizedScale) prefs.scale = host.resizedScale;
    std::string error;
    if (!writeWindowPrefs(options.windowPrefsFile, prefs, error))
        std::cerr << "zaxball: " << error << "\n";
}

} // namespace

int runInWindow(const Options& options) {
    if (!options.play.empty()) {
        Demo demo;
        std::string error;
        if (!readDemoFile(options.play, demo, error)) {
            std::cerr << "zaxball: " << error << "\n";
            return 2;
        }
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stats(nullptr, std::fclose);
    if (!options.stats.empty()) {
        stats.reset(std::fopen(options.stats.c_str(), "w"));
        if (!stats) {
            std::cerr << "zaxball: cannot write " << options.stats << "\n";
            return 2;
        }
    }

    auto host = std::make_unique<SdlHost>();
    std::string error;
    useOnlyRealDisplays();
    if (!host->video.open(options.scale, options.fullscreen, options.aspect, error)) {
        std::cerr << "zaxball: cannot open a window (" << error
                  << "); to play without one, use --headless --script FILE\n";
        return 2;
    }
    if (!host->audio.open(host->clock, error))
        std::cerr << "zaxball: no sound (" << error << "); playing silently\n";
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) SDL_ClearError(); // keyboard only, then
    host->liveKeys = options.play.empty();
    host->stats = stats.get();
    if (stats) {
        if (host->audio.device)
            std::fprintf(stats.get(), "# audio %d Hz, blocks of %d frames, latency %.1f ms\n",
                         host->audio.rate, host->audio.blockFrames,
                         host->audio.latencySeconds() * 1000.0);
        std::fprintf(stats.get(), "# time interval shown-at\n");
    }

    int status = runGame(*host, options, true);

    rememberWindow(*host, options);

    host->audio.close();
    host->pads.closeAll();
    host->video.close();
    SDL_Quit();
    return status;
}

} // namespace zax
