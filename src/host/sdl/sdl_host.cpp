// The real game: an SDL window, keyboard and gamepads, and sound.
//
// The game runs on this thread and owns it; the host only gets control
// inside the game's waits and key polls, and at each of them offers the
// screen to the window, which sends a changed picture on the fixed refresh
// timeline (see sdl_pacing.h). Waits sleep, never spin: a wait is a timed
// sleep on the steady clock to its end or to the next refresh period's
// start, whichever comes first, where it looks at the screen and the
// window's events; a loop of key polls sleeps on the window's events until
// a key comes or the next period starts. Events are fetched about once a
// frame.
#include "host/sdl/sdl_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

#include "base/errors.h"
#include "base/files.h"
#include "base/host.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "host/demo.h"
#include "host/net_play.h"
#include "host/quick_menu.h"
#include "host/render.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_clock.h"
#include "host/sdl/sdl_display.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_keymap.h"
#include "host/sdl/sdl_pacing.h"
#include "host/sdl/sdl_priority.h"
#include "host/sdl/sdl_test_pad.h"
#include "host/sdl/sdl_video.h"
#include "host/window_prefs.h"
#include "video/delay.h"
#include "video/font.h"

namespace zax {

namespace {

constexpr double pumpInterval = 0.004;    // events are fetched at most this often
constexpr double longPumpInterval = 0.02; // and in a long wait, this often
// A wait for a key with nothing from the display still fetches SDL's other
// events (a gamepad plugged in) this often, and at every wake with a pad open.
constexpr double quietPumpInterval = 0.1;

struct SdlHost final : Host {
    HostClock clock;
    Video video;
    AudioOut audio;
    Gamepads pads;
    bool liveKeys = true;
    bool polling = false; // the last call was a key poll that found nothing
    int eventFd = -1;     // the display's connection, where known
    bool opened = false;  // the window, the sound and the gamepads: in the game's first wait
    const Options* options = nullptr;
    double lastPump = -1;
    ShowPacer pacer;
    ShowLog stats;
    StallCount lateWakes, slowSends;
    KeyTrace keyTrace;
    bool fullscreenToggled = false; // by the player, to be remembered
    int resizedScale = 0;           // the scale of a window the player resized
    TestPad testPad;

    // The quick menu, and what it changes.
    WindowPrefs prefs; // as the window is now
    QuickMenu menu;
    bool menuOpen = false;
    std::array<SDL_Scancode, keyActionCount> moved{}; // a moved action's key, else UNKNOWN
    bool dropText = false; // the text of a key typed as a moved action's key

    // The run so far, for "Save the last game as a demo".
    std::vector<DemoKey> taken;

    double now() override { return clock.now(); }
    void sleepUntil(double t) override;
    void idle() override;
    void present() override;
    void portWrite(std::uint16_t port, std::uint8_t value) override {
        if (!opened) finishOpening();
        audio.write(now(), port, value);
    }

    void keyTaken(long index, KeyPress key) override {
        taken.push_back({index, key, now()});
        keyTrace.taken();
    }

    void finishOpening();
    // Network play: the other side is late; the last picture with a notice.
    void waitingForPeer(double waited);
    std::string notice;
    void showEnd(const std::string& message);
    void openMenu();
    bool menuEvent(const SDL_Event& event); // false: the menu closes
    void menuAction(MenuAction action);
    void applyKeys();
    void deliver(const SDL_Event& event, std::vector<KeyPress> keys);
    std::string saveDemo();

    void pumpEvents(double interval = pumpInterval);
    bool eventsWaiting();
    bool padsOpen() const {
        return testPad.fd >= 0 || std::any_of(pads.players.begin(), pads.players.end(),
                                              [](const auto& p) { return p.controller; });
    }
    void waitForKey(double until);
    void handle(const SDL_Event& event);
    bool offerScreen(const char* where);
    std::string saveScreenshot();
};

// A name "PREFIX-NNNN.EXT" where the game writes its files, claimed by
// creating the file, so that nothing is ever overwritten; empty when none
// is left or the directory cannot be written (said on stderr).
std::string claimFileName(const char* prefix, const char* ext) {
    for (int n = 1; n <= 9999; ++n) {
        char name[48];
        std::snprintf(name, sizeof name, "%s-%04d.%s", prefix, n, ext);
        std::string path = (gameDirectory() / name).string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            std::cerr << "zaxball: cannot write " << path << ": " << std::strerror(errno) << "\n";
            return "";
        }
        ::close(fd);
        return path;
    }
    std::cerr << "zaxball: no free " << ext << " name left in " << gameDirectory().string() << "\n";
    return "";
}

// The names of keys as window.cfg keeps them: SDL's, blanks as '_'.
std::string storedKeyName(SDL_Scancode code) {
    std::string name = SDL_GetScancodeName(code);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

SDL_Scancode scancodeOfStored(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return SDL_GetScancodeFromName(name.c_str());
}

// The game's first wait (timing its delay loop, a whole BIOS tick) comes
// before it draws anything, and has time to spare for reaching the display
// and opening the window, the sound and the gamepads.
void SdlHost::finishOpening() {
    opened = true;
    std::string error;
    if (!video.open(options->scale, options->fullscreen, options->aspect, error)) {
        std::cerr << "zaxball: cannot open a window (" << error
                  << "); to play without one, use --headless --script FILE\n";
        throw ProgramExit{2};
    }
    eventFd = displayEventFd(video.window);
    if (!audio.open(clock, error))
        std::cerr << "zaxball: no sound (" << error << "); playing silently\n";
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        SDL_ClearError(); // keyboard only, then
    else
        testPad.open();
    audio.gain = volumeGain(prefs.sound, prefs.volume);
    std::string granted = raiseThisThread(gameThreadPriority);
    if (stats.out) std::fprintf(stats.out, "# priority game thread %s\n", granted.c_str());
    if (stats.out && audio.device)
        std::fprintf(stats.out, "# audio %d Hz, blocks of %d frames, latency %.1f ms\n", audio.rate,
                     audio.blockFrames, audio.latencySeconds() * 1000.0);
}

void SdlHost::sleepUntil(double t) {
    polling = false;
    if (!opened) finishOpening();
    // The screen cannot change while the game sleeps: once a picture held
    // back for the next period has gone out, the other period starts of a
    // long wait are only noted, and the window's events fetched now and
    // then.
    bool held = offerScreen("wait");
    for (;;) {
        pumpEvents(held ? pumpInterval : longPumpInterval);
        double wake = ShowPacer::wakeFor(now(), t);
        if (now() >= t) return;
        clock.sleepUntil(wake);
        lateWakes.add(now() - wake);
        if (wake >= t) return;
        if (held)
            held = offerScreen("wait");
        else
            stats.looked(now(), "wait", false);
    }
}

void SdlHost::idle() {
    if (!opened) finishOpening();
    // One empty poll is the game checking for a key in its frame: it costs
    // nothing. A second in a row is a loop waiting for a key: it sleeps
    // until a key comes or the next refresh period starts.
    if (keyQueue.keyCount == 0) offerScreen("poll"); // what the game drew since its last wait
    if (!polling) {
        // The frame's key read: a key the display has by now is this
        // frame's, however recently the events were fetched.
        polling = true;
        pumpEvents(eventsWaiting() ? 0 : pumpInterval);
        return;
    }
    waitForKey(ShowPacer::nextPeriodStart(now()));
    if (keyQueue.keyCount == 0) offerScreen("poll");
}

void SdlHost::present() {
    polling = false;
    if (!opened) finishOpening();
    offerScreen("retrace");
}

// Asking the window system for events costs a few system calls; a frame
// asks once, not at each of its waits.
void SdlHost::pumpEvents(double interval) {
    double t = now();
    if (t - lastPump < interval) return;
    lastPump = t;
    testPad.poll();
    video.talked = false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

// Whether the display may have events not yet fetched: its connection has
// something to read, or a picture went out since the last fetch (the
// display's library reads events that arrive while it waits for replies).
bool SdlHost::eventsWaiting() {
    if (eventFd < 0 || video.talked) return true;
    pollfd display{eventFd, POLLIN, 0};
    return ::poll(&display, 1, 0) > 0;
}

// Sleeps until a key is queued or `until`. On an X display the wait is on
// the display's connection itself, which ends to the microsecond (SDL's own
// wait counts whole milliseconds and would need a second sleep to end on
// time); events from elsewhere (gamepads) are fetched at the next wait.
void SdlHost::waitForKey(double until) {
    const int keys = keyQueue.keyCount;
    // The connection itself is asked by the wait below, which ends at once
    // when it has something: only what the display's library may hold
    // already is fetched before it.
    bool asked = eventFd >= 0 && !video.talked;
    for (;;) {
        SDL_Event event;
        // Fetching costs several system calls: a wake-up that finds the
        // display quiet, in a loop waiting a period at a time, skips it.
        if ((asked ? video.talked : eventsWaiting()) || padsOpen() ||
            now() - lastPump >= quietPumpInterval) {
            testPad.poll();
            video.talked = false;
            while (SDL_PollEvent(&event))
                handle(event);
            lastPump = now();
        }
        if (keyQueue.keyCount != keys) return;
        double left = until - now();
        if (left <= 0) return;
        if (eventFd < 0) {
            int ms = static_cast<int>(left * 1000.0);
            if (ms < 1) return clock.sleepUntil(until);
            if (SDL_WaitEventTimeout(&event, ms)) handle(event);
            continue;
        }
        pollfd display{eventFd, POLLIN, 0};
        auto ns = static_cast<long long>(left * 1e9);
        timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (ppoll(&display, 1, &wait, nullptr) == 0) {
            lateWakes.add(now() - until);
            return;
        }
        asked = false;
    }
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
                if (video.toggleFullscreen())
                    fullscreenToggled = true;
                else
                    std::cerr << "zaxball: no fullscreen without a window manager\n";
            }
            if (action == HostAction::screenshot) saveScreenshot();
            if (action == HostAction::quickMenu) return openMenu();
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_RIGHT) return openMenu();
        break;
    default: break;
    }
    std::vector<KeyPress> padKeys = pads.handle(event);
    if (pads.menuAsked) {
        pads.menuAsked = false;
        openMenu();
    }
    deliver(event, pcKeysFor(event));
    if (liveKeys)
        for (const KeyPress& k : padKeys)
            pushKey(k);
}

// The keys of an event into the queue, with the keys the player moved: a
// moved action's key types the game's key for it, and the key the game had
// for it types nothing, except while the game reads a name.
void SdlHost::deliver(const SDL_Event& event, std::vector<KeyPress> keys) {
    if (!liveKeys) return;
    auto push = [this](const std::vector<KeyPress>& ks) {
        for (const KeyPress& k : ks)
            if (pushKey(k)) keyTrace.queued(); // a full queue drops the key, as the PC's did
    };
    const bool anyMoved = std::any_of(moved.begin(), moved.end(),
                                      [](SDL_Scancode c) { return c != SDL_SCANCODE_UNKNOWN; });
    if (!anyMoved || keyQueue.readingText) {
        dropText = false;
        return push(keys);
    }
    auto movedAway = [&](const KeyPress& k) {
        for (int a = 0; a < keyActionCount; ++a) {
            KeyPress g = gameKeyFor(static_cast<KeyAction>(a));
            bool same = g.code ? std::tolower(k.code) == g.code : k.code == 0 && k.scan == g.scan;
            if (same && moved[static_cast<std::size_t>(a)] != SDL_SCANCODE_UNKNOWN) return true;
        }
        return false;
    };
    if (event.type == SDL_KEYDOWN) {
        dropText = false;
        const SDL_Keysym& sym = event.key.keysym;
        for (int a = 0; a < keyActionCount; ++a)
            if (moved[static_cast<std::size_t>(a)] == sym.scancode) {
                // A printable key's character follows in a text event.
                dropText = sym.sym >= 32 && sym.sym < 127 && !(sym.mod & KMOD_CTRL);
                if (pushKey(gameKeyFor(static_cast<KeyAction>(a)))) keyTrace.queued();
                return;
            }
    } else if (event.type == SDL_TEXTINPUT && dropText) {
        dropText = false;
        return;
    }
    std::erase_if(keys, movedAway);
    push(keys);
}

void SdlHost::applyKeys() {
    for (int a = 0; a < keyActionCount; ++a) {
        const std::string& name = prefs.keys[static_cast<std::size_t>(a)];
        moved[static_cast<std::size_t>(a)] =
            name.empty() ? SDL_SCANCODE_UNKNOWN : scancodeOfStored(name);
    }
}

// The quick menu runs here, inside whatever call of the game's the event
// came in: the game's clock is held from the moment it opens and given
// back as it was when it closes, so the game sees no time pass and no key.
void SdlHost::openMenu() {
    if (menuOpen || !video.window) return;
    menuOpen = true;
    const double heldAt = clock.now();
    struct Resume {
        SdlHost& host;
        double at;
        ~Resume() {
            SDL_ShowCursor(SDL_DISABLE);
            host.menuOpen = false;
            host.clock.startAt(at);
            host.lastPump = at;
            host.video.show(screen); // the picture without the menu
        }
    } resume{*this, heldAt};
    menu.reset();
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        menu.maxScale = std::clamp(
            std::min(mode.w / screenWidth, mode.h / pictureBaseHeight(prefs.aspect)), 1, 16);
    SDL_ShowCursor(SDL_ENABLE);
    video.showWithOverlay(screen, menu.box(prefs));
    const int tick = testPad.fd >= 0 ? 5 : 100; // ms between looks at the test pad
    for (;;) {
        SDL_Event event;
        bool got = SDL_WaitEventTimeout(&event, tick) != 0;
        testPad.poll();
        bool open = true;
        while (got && open) {
            open = menuEvent(event);
            got = open && SDL_PollEvent(&event);
        }
        if (!open) return;
        video.showWithOverlay(screen, menu.box(prefs));
    }
}

bool SdlHost::menuEvent(const SDL_Event& event) {
    auto act = [&](MenuCommand c) {
        MenuAction a = menu.command(c, prefs);
        if (a == MenuAction::resume) return false;
        menuAction(a);
        return true;
    };
    auto lineUnder = [&](int wx, int wy) {
        int x = 0, y = 0;
        return video.picturePoint(wx, wy, x, y) ? overlayLineAt(menu.box(prefs), x, y) : -1;
    };
    switch (event.type) {
    case SDL_QUIT: throw ProgramExit{0};
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED) handle(event); // the scale to remember
        return true;
    case SDL_KEYDOWN: {
        const SDL_Keysym& k = event.key.keysym;
        if (menu.capturing) {
            if (event.key.repeat) return true;
            menuAction(menu.captured(k.sym == SDLK_ESCAPE ? "" : storedKeyName(k.scancode), prefs));
            return true;
        }
        if (hostActionFor(event) == HostAction::toggleFullscreen) {
            prefs.fullscreen = !prefs.fullscreen;
            menuAction(MenuAction::fullscreen);
            return true;
        }
        switch (k.sym) {
        case SDLK_F1: return false;
        case SDLK_F12: menuAction(MenuAction::screenshot); return true;
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE: return act(MenuCommand::back);
        case SDLK_UP:
        case SDLK_KP_8: return act(MenuCommand::up);
        case SDLK_DOWN:
        case SDLK_KP_2:
        case SDLK_TAB: return act(MenuCommand::down);
        case SDLK_LEFT:
        case SDLK_KP_4: return act(MenuCommand::left);
        case SDLK_RIGHT:
        case SDLK_KP_6: return act(MenuCommand::right);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: return act(MenuCommand::choose);
        default: return true;
        }
    }
    case SDL_MOUSEMOTION: {
        int line = lineUnder(event.motion.x, event.motion.y);
        if (line >= 0) menu.selected = line;
        return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (event.button.button == SDL_BUTTON_RIGHT) return act(MenuCommand::back);
        if (event.button.button != SDL_BUTTON_LEFT) return true;
        MenuAction a = menu.click(lineUnder(event.button.x, event.button.y), prefs);
        if (a == MenuAction::resume) return false;
        menuAction(a);
        return true;
    }
    case SDL_MOUSEWHEEL:
        if (event.wheel.y) return act(event.wheel.y > 0 ? MenuCommand::up : MenuCommand::down);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        if (menu.capturing) {
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_B)
                menuAction(menu.captured("", prefs));
            return true;
        }
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_GUIDE:
        case SDL_CONTROLLER_BUTTON_START: return false;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK: return act(MenuCommand::back);
        case SDL_CONTROLLER_BUTTON_A: return act(MenuCommand::choose);
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return act(MenuCommand::up);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return act(MenuCommand::down);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return act(MenuCommand::left);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return act(MenuCommand::right);
        default: return true;
        }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONUP: pads.handle(event); return true;
    default: return true;
    }
}

void SdlHost::menuAction(MenuAction action) {
    // What the menu changes is written at once, over what the file holds,
    // field by field: an option of this run's command line is not made the
    // next run's choice unless the player chose it here.
    auto remember = [&](const std::function<void(WindowPrefs&)>& change) {
        if (options->windowPrefsFile.empty()) return;
        std::string error;
        if (!updateWindowPrefs(options->windowPrefsFile, change, error))
            std::cerr << "zaxball: " << error << "\n";
    };
    switch (action) {
    case MenuAction::none:
    case MenuAction::resume:
    case MenuAction::captureKey: return;
    case MenuAction::quit: throw ProgramExit{0};
    case MenuAction::soundChanged:
        audio.gain = volumeGain(prefs.sound, prefs.volume);
        remember([&](WindowPrefs& p) {
            p.sound = prefs.sound;
            p.volume = prefs.volume;
        });
        return;
    case MenuAction::fullscreen: {
        bool full = SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (full != prefs.fullscreen && !video.toggleFullscreen()) {
            prefs.fullscreen = full;
            menu.notice = "No fullscreen without a window manager";
            return;
        }
        fullscreenToggled = false; // remembered here
        remember([&](WindowPrefs& p) { p.fullscreen = prefs.fullscreen; });
        return;
    }
    case MenuAction::pictureChanged: {
        video.setAspect(prefs.aspect);
        if (!(SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            int k = prefs.scale ? prefs.scale : menu.maxScale;
            SDL_SetWindowSize(video.window, screenWidth * k, pictureBaseHeight(prefs.aspect) * k);
        }
        resizedScale = 0; // remembered here
        remember([&](WindowPrefs& p) {
            p.scale = prefs.scale;
            p.aspect = prefs.aspect;
        });
        return;
    }
    case MenuAction::keysChanged:
        applyKeys();
        remember([&](WindowPrefs& p) { p.keys = prefs.keys; });
        return;
    case MenuAction::saveDemo: {
        std::string path = saveDemo();
        menu.notice = path.empty() ? "No demo saved"
                                   : "Saved " + std::filesystem::path(path).filename().string();
        return;
    }
    case MenuAction::screenshot: {
        std::string path = saveScreenshot();
        menu.notice = path.empty() ? "No screenshot saved"
                                   : "Saved " + std::filesystem::path(path).filename().string();
        return;
    }
    }
}

// The run from its start to the key read under way: the seed the game
// took and every key it read. A demo played back, or a game not yet
// started from the title, has none of its own.
std::string SdlHost::saveDemo() {
    if (!liveKeys || keyQueue.keyReads == 0) return "";
    std::string text = "zaxball-demo 1\nseed " + std::to_string(lastClockSeed()) + "\n";
    char line[96];
    for (const DemoKey& k : taken) {
        std::snprintf(line, sizeof line, "key %ld %d %d %.6f\n", k.index, k.key.code, k.key.scan,
                      k.time);
        text += line;
    }
    std::snprintf(line, sizeof line, "end %ld %.6f\n", keyQueue.keyReads, now());
    text += line;
    std::string path = claimFileName("zaxball", "demo");
    if (path.empty()) return "";
    std::string error;
    if (!replaceWholeFile(path, text, error)) {
        std::cerr << "zaxball: " << error << "\n";
        return "";
    }
    std::cout << "zaxball: demo " << path << std::endl;
    return path;
}

// The notice is drawn on a copy of the screen: the game's frame buffer
// never holds it.
void SdlHost::waitingForPeer(double waited) {
    if (!opened) return;
    pumpEvents();
    constexpr double noticeAfter = 0.1; // shorter waits pass unseen
    if (waited < noticeAfter) return;
    Screen shown = screen;
    // Lines of at most 38 characters, broken at blanks, at the bottom.
    std::vector<std::string> lines;
    std::string rest = notice.empty() ? "waiting for the other player" : notice;
    constexpr std::size_t columns = 38;
    while (!rest.empty()) {
        std::size_t cut = rest.size() <= columns ? rest.size() : rest.rfind(' ', columns);
        if (cut == std::string::npos || cut == 0) cut = std::min(columns, rest.size());
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
        while (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
    }
    std::size_t longest = 0;
    for (const auto& line : lines)
        longest = std::max(longest, line.size());
    int width = static_cast<int>(longest) * 8 + 8, height = static_cast<int>(lines.size()) * 9 + 4;
    int x0 = (screenWidth - width) / 2, y0 = screenHeight - height - 2;
    constexpr std::uint8_t ink = 255, paper = 0;
    if (shown.mode == ScreenMode::graphics) {
        shown.palette[ink] = {63, 63, 63};
        shown.palette[paper] = {0, 0, 0};
        for (int y = y0; y < y0 + height; ++y)
            for (int x = std::max(0, x0); x < std::min(screenWidth, x0 + width); ++x)
                shown.frameBuffer[y * screenWidth + x] = paper;
        for (std::size_t n = 0; n < lines.size(); ++n)
            for (std::size_t i = 0; i < lines[n].size(); ++i) {
                const unsigned char* glyph = glyphFor(static_cast<unsigned char>(lines[n][i]));
                for (int row = 0; row < 8; ++row)
                    for (int col = 0; col < 8; ++col)
                        if (glyph[row] & (0x80 >> col)) {
                            int x = x0 + 4 + static_cast<int>(i) * 8 + col;
                            int y = y0 + 2 + static_cast<int>(n) * 9 + row;
                            shown.frameBuffer[y * screenWidth + x] = ink;
                        }
            }
    }
    double t = now();
    if (pacer.maySend(t) && video.show(shown)) pacer.sent(t);
    clock.sleepUntil(std::min(t + 0.005, ShowPacer::nextPeriodStart(t)));
}

// The end of a match stays on the screen a few seconds, or until a key or
// the window's closing.
void SdlHost::showEnd(const std::string& message) {
    if (!opened) return;
    notice = message;
    double end = now() + 4.0;
    liveKeys = false;
    try {
        while (now() < end) {
            SDL_Event event;
            bool key = false;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) return;
                key = key || event.type == SDL_KEYDOWN;
            }
            if (key) return;
            lastPump = now();
            waitingForPeer(1.0);
        }
    } catch (const ProgramExit&) {
    }
}

// True when the period had sent a picture already, so that a change may be
// waiting for the next.
bool SdlHost::offerScreen(const char* where) {
    double t = now();
    if (!pacer.maySend(t)) {
        stats.looked(t, where, false);
        return true;
    }
    bool sent = video.show(screen);
    stats.looked(t, where, sent);
    if (sent) {
        pacer.sent(t, std::strcmp(where, "retrace") == 0);
        double done = now();
        slowSends.add(done - t);
        keyTrace.shown(stats.out);
        // A picture still on its way when the next period began: the host
        // had the screen in hand in that period too, and the wait that
        // follows ends at the period after.
        stats.looked(done, where, false);
    }
    return false;
}

std::string SdlHost::saveScreenshot() {
    std::string path = claimFileName("zaxball", "png");
    if (path.empty()) return "";
    std::string error;
    if (!writePng(path, renderScreen(), error)) {
        std::cerr << "zaxball: " << error << "\n";
        return "";
    }
    std::cout << "zaxball: screenshot " << path << std::endl;
    return path;
}

// What the player changed in the window is kept for the next start.
void rememberWindow(const SdlHost& host, const Options& options) {
    if (options.windowPrefsFile.empty() || (!host.fullscreenToggled && !host.resizedScale)) return;
    bool fullscreen = SDL_GetWindowFlags(host.video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::string error;
    auto change = [&](WindowPrefs& prefs) {
        if (host.fullscreenToggled) prefs.fullscreen = fullscreen;
        if (host.resizedScale) prefs.scale = host.resizedScale;
    };
    if (!updateWindowPrefs(options.windowPrefsFile, change, error))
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
        // Written in whole lines a few times a second (see ShowLog), not a
        // system call a period.
        std::setvbuf(stats.get(), nullptr, _IOFBF, 1 << 16);
    }

    auto host = std::make_unique<SdlHost>();
    useOnlyRealDisplays();
    host->options = &options;
    host->liveKeys = options.play.empty();
    if (!options.windowPrefsFile.empty()) host->prefs = readWindowPrefs(options.windowPrefsFile);
    host->prefs.scale = options.scale;
    host->prefs.fullscreen = options.fullscreen;
    host->prefs.aspect = options.aspect;
    host->applyKeys();
    host->stats.out = stats.get();
    if (stats) std::fprintf(stats.get(), "# time interval where picture\n");

    // The BIOS timer's phase at start-up is the host's choice: one that
    // starts a tick just after the game starts, so that timing the delay
    // loop over one whole tick waits for that tick alone.
    host->clock.startAt(1.0 / biosTicksPerSecond - 0.002);
    int status = 0;
    if (options.networked()) {
        NetLink link;
        if (!openNetLink(options, link, {})) {
            SDL_Quit();
            return 3;
        }
        SdlHost* window = host.get();
        status = runNetworked(*host, options, link, false, [window, &link](NetHost& net) {
            net.waiting = [window](double waited) { window->waitingForPeer(waited); };
            net.ending = [window](const std::string& message) { window->showEnd(message); };
            if (link.watch) net.fastForward();
        });
    } else {
        status = runGame(*host, options, true);
    }
    host->stats.flush();
    if (stats)
        std::fprintf(stats.get(),
                     "# pacing wakes over %.0f ms late %ld (latest %.1f ms), pictures over %.0f ms "
                     "to send %ld (longest %.1f ms)\n",
                     StallCount::limit * 1000, host->lateWakes.over, host->lateWakes.longest * 1000,
                     StallCount::limit * 1000, host->slowSends.over,
                     host->slowSends.longest * 1000);

    rememberWindow(*host, options);
    host->audio.close();
    if (PictureSender* sender = host->video.sender.get(); stats && sender) {
        sender->stop();
        std::fprintf(stats.get(), "# sending thread %s, %s; pictures handed over %ld, sent %ld\n",
                     sender->priority.c_str(),
                     sender->sharedMemory ? "shared memory" : "over the connection",
                     host->video.handedOver, sender->sent.load());
    }
    if (stats && host->audio.rate) {
        std::fprintf(stats.get(), "# audio thread %s\n",
                     host->audio.priority.empty() ? "never called" : host->audio.priority.c_str());
        std::fprintf(stats.get(), "# audio rests %ld\n", host->audio.rests.load());
        if (realtimeWasDropped())
            std::fprintf(stats.get(), "# real time given up: a thread ran past the limit\n");
        if (host->audio.paceSeconds > 0)
            std::fprintf(stats.get(), "# audio device took %.0f frames a second while playing\n",
                         static_cast<double>(host->audio.paceFrames) / host->audio.paceSeconds);
        std::fprintf(stats.get(), "# audio underruns %ld\n", host->audio.underruns.load());
    }
    host->testPad.close();
    host->pads.closeAll();
    host->video.close();
    SDL_Quit();
    return status;
}

} // namespace zax
