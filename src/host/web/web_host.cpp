// The game in a web page: the page's canvas, keyboard, gamepads and audio.
//
// The game keeps its own loop and owns the wasm stack; the host gets control
// only inside the game's waits and key polls, and there it hands the page
// back to the browser: Asyncify saves the stack, a timer resumes it. So the
// page never blocks, and no worker, shared memory or cross-origin headers
// are needed: any static web server can serve the game. Waits sleep on a
// timer to the next whole millisecond; the shortest yield through a
// message, which browsers do not hold back as they do nested timers.
//
// The screen goes to the page at every retrace the game reaches and, while
// it polls the keyboard, once a refresh; the page draws the latest one at
// its own display's refresh (requestAnimationFrame), so the game runs at
// 70.086 Hz of game time whatever the display's rate.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "base/host.h"
#include "base/keyboard.h"
#include "host/demo.h"
#include "host/options.h"
#include "host/render.h"
#include "host/state_report.h"
#include "host/web/web_keys.h"
#include "host/web/web_online.h"
#include "video/delay.h"
#include "video/screen.h"

// Provided by the page (web/zaxball-lib.js).
extern "C" {
void zax_wait(double ms); // resumes the game after ms (fractions yield at once)
int zax_pads(int* out, int maxPads);
void zax_show(const std::uint8_t* rgba, int width, int height);
void zax_port(double time, int port, int value);
void zax_ended(int status);
int zax_files_in(); // 1 once the game's directory holds its files
}

namespace zax {

namespace {

constexpr double showInterval = 1.0 / 70.0; // while the game polls the keyboard
constexpr double pumpInterval = 0.004;      // pads are polled at most this often
constexpr double longestSleep = 0.05;       // pads are polled at least this often
constexpr int padFields = 9;
constexpr int maxPads = 4;

struct WebHost final : Host {
    // The clock starts at its first reading (the game's delay calibration),
    // with the BIOS timer's phase the host's choice, as in the window: a
    // tick starts just after, so that timing the delay loop over one whole
    // tick waits for that tick alone. Started with the host instead, the
    // tick would pass while the page's module still starts the game.
    double start = -1;
    WebPads pads;
    std::vector<KeyPress> typed; // keys from the page's key events, not yet queued
    bool liveKeys = true;
    bool polling = false;
    double lastShown = -1;
    double lastPump = -1;
    // What the page shows, as the page's canvas takes it (RGBA), and the
    // screen it came from.
    std::vector<std::uint32_t> rgba;
    ScreenMode shownMode = ScreenMode::text;
    bool shownAny = false;
    decltype(Screen::frameBuffer) shownPixels{};
    decltype(Screen::palette) shownPalette{};
    RgbImage shownText;
    // While the page's quick menu is open the game's clock stands still and
    // no key reaches it: the game cannot tell the menu was there.
    bool held = false;
    double heldSince = 0;
    double heldFor = 0;

    double now() override {
        double t = held ? heldSince : emscripten_get_now();
        if (start < 0) { // a hold before this is no part of the game's time
            start = t - (1.0 / biosTicksPerSecond - 0.002) * 1000.0;
            heldFor = 0;
        }
        return (t - start - heldFor) / 1000.0;
    }
    void waitWhileHeld() {
        while (held)
            zax_wait(longestSleep * 1000.0);
    }
    // The page starts the game while its files still come in: the game
    // reads none before its first wait (the delay calibration), and no wait
    // ends before they are in, even one whose time has passed.
    bool filesIn = false;
    void waitForFiles() {
        while (!filesIn && !(filesIn = zax_files_in() != 0))
            zax_wait(longestSleep * 1000.0);
    }
    void sleepUntil(double t) override;
    void idle() override;
    void present() override {
        polling = false;
        show();
    }
    void portWrite(std::uint16_t port, std::uint8_t value) override {
        zax_port(now(), port, value);
    }

    void pump(bool always = false);
    bool pictureChanged();
    void show();
};

WebHost* running = nullptr;

void WebHost::sleepUntil(double t) {
    polling = false;
    waitForFiles();
    for (;;) {
        waitWhileHeld();
        pump();
        double left = t - now();
        if (left <= 0) return;
        zax_wait(std::min(left, longestSleep) * 1000.0);
    }
}

void WebHost::idle() {
    // As in the window: the first empty poll costs nothing, a loop of them
    // sleeps from one refresh to the next.
    waitForFiles();
    waitWhileHeld();
    if (!polling) {
        polling = true;
        pump();
    } else {
        zax_wait(std::max(0.0, lastShown + showInterval - now()) * 1000.0);
        pump(true);
    }
    if (keyQueue.keyCount == 0 && now() - lastShown >= showInterval) show();
}

void WebHost::pump(bool always) {
    // Key events arrive while the game sleeps; they enter the queue here,
    // inside the host's calls, as the window's do.
    for (const KeyPress& k : typed)
        if (liveKeys) pushKey(k); // a full queue drops the key, as the PC's did
    typed.clear();
    double t = now();
    if (!always && t - lastPump < pumpInterval) return;
    lastPump = t;
    int raw[maxPads * padFields];
    int count = zax_pads(raw, maxPads);
    std::vector<WebPadState> states;
    for (int i = 0; i < count; ++i) {
        const int* f = raw + i * padFields;
        states.push_back(
            {f[0], f[1] != 0, f[2] != 0, f[3] != 0, f[4] != 0, f[5] != 0, f[6] != 0, f[7], f[8]});
    }
    for (const KeyPress& k : pads.update(states))
        if (liveKeys) pushKey(k);
}

// Bytes r, g, b, a in memory, as the canvas's image data has them.
std::uint32_t canvasPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | std::uint32_t{b} << 16 | std::uint32_t{g} << 8 | r;
}

bool WebHost::pictureChanged() {
    // Only the rows the game drew since the last look can differ.
    bool changed = !shownAny || screen.mode != shownMode || screen.palette != shownPalette;
    for (int y = 0; y < screenHeight; ++y) {
        if (!screen.drawnRows[y]) continue;
        screen.drawnRows[y] = false;
        const std::size_t at = static_cast<std::size_t>(y) * screenWidth;
        if (std::memcmp(&screen.frameBuffer[at], &shownPixels[at], screenWidth) != 0) {
            std::memcpy(&shownPixels[at], &screen.frameBuffer[at], screenWidth);
            changed = true;
        }
    }
    return changed;
}

void WebHost::show() {
    // Most refreshes change nothing (menus, pauses, waits for a key): those
    // cost the page nothing.
    lastShown = now();
    if (screen.mode == ScreenMode::graphics) {
        if (!pictureChanged()) return;
        std::uint32_t table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = canvasPixel(widenDac(screen.palette[i].r), widenDac(screen.palette[i].g),
                                   widenDac(screen.palette[i].b));
        rgba.resize(screen.frameBuffer.size());
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = table[screen.frameBuffer[i]];
        zax_show(reinterpret_cast<const std::uint8_t*>(rgba.data()), screenWidth, screenHeight);
    } else {
        // The text screen: the common renderer.
        RgbImage image = renderScreen();
        if (shownAny && shownMode == screen.mode && image.rgb == shownText.rgb) return;
        rgba.resize(static_cast<std::size_t>(image.width) * image.height);
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = canvasPixel(image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]);
        zax_show(reinterpret_cast<const std::uint8_t*>(rgba.data()), image.width, image.height);
        shownText = std::move(image);
    }
    shownAny = true;
    shownMode = screen.mode;
    shownPalette = screen.palette;
}

} // namespace

} // namespace zax

extern "C" {

// A key-down on the game's canvas: 0 when the key is not the game's (the
// browser keeps it), 1 when it typed a key, 2 for fullscreen, 3 for a
// screenshot. Called by the page between the game's steps.
EMSCRIPTEN_KEEPALIVE int zax_key(const char* key, int modifiers) {
    zax::WebKey k{key, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
    switch (zax::webActionFor(k)) {
    case zax::WebAction::toggleFullscreen: return 2;
    case zax::WebAction::screenshot: return 3;
    case zax::WebAction::none: break;
    }
    auto pc = zax::pcKeyFor(k);
    if (!pc) return 0;
    if (zax::running) zax::running->typed.push_back(*pc);
    return 1;
}

// The quick menu opens (1) or closes (0): the clock stops or goes on.
EMSCRIPTEN_KEEPALIVE void zax_hold(int on) {
    zax::WebHost* h = zax::running;
    if (!h || h->held == (on != 0)) return;
    if (on)
        h->heldSince = emscripten_get_now();
    else
        h->heldFor += emscripten_get_now() - h->heldSince;
    h->held = on != 0;
}

// 1 while the game reads typed text (level and high score names): the page
// offers a keyboard then, and leaves the typed keys as they are.
EMSCRIPTEN_KEEPALIVE int zax_reading_text() {
    return zax::keyQueue.readingText ? 1 : 0;
}

// The state report of the game now, as a script's `state` writes it.
EMSCRIPTEN_KEEPALIVE const char* zax_state() {
    static std::string report;
    report = zax::stateReport(zax::running ? zax::running->now() : 0);
    return report.c_str();
}
}

int main(int argc, char** argv) {
    auto parsed = zax::parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "zaxball: " << parsed.error << "\n";
        zax_ended(2);
        return 2;
    }
    static zax::WebHost host;
    host.liveKeys = parsed.options.play.empty();
    zax::running = &host;
    int status = parsed.options.networked() ? zax::playOnline(host, parsed.options)
                                            : zax::runGame(host, parsed.options, true);
    zax::running = nullptr;
    std::fflush(nullptr);
    zax_ended(status);
    return status;
}
