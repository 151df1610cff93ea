/*
 * Runs an editing session in an SDL window: events become calls on the session, and the session's
 * state is drawn again whenever its changed flag is set. The loop in runEditorWindow waits for
 * events, handles them, lets the session tick, polls the test play and then draws. Test play runs
 * beside the loop as a child process, and while it lasts most input is held back. SIGTERM and
 * SIGHUP leave the loop through a flag, after which unsaved work is kept and the game is told to
 * end. The window stays open until the child has been reaped.
 */
#include "window.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/sdl/sdl_display.h"
#include "host/sdl/sdl_video.h"
#include "level_file.h"
#include "test_play.h"

namespace zax::edit {

namespace {

namespace fs = std::filesystem;

// Holds the session and the options by reference, so both must outlive it. The clock starts when
// the object is made, and now() gives the seconds since then that the session's timed calls
// expect.
struct EditorWindow {
    Session& s;
    const WindowOptions& options;
    Video video;
    TestPlay play;
    Uint64 start = SDL_GetPerformanceCounter();

    double now() const {
        return static_cast<double>(SDL_GetPerformanceCounter() - start) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }
    bool canvasPoint(int wx, int wy, int& x, int& y);
    void handle(const SDL_Event& e);
    void key(const SDL_KeyboardEvent& k);
    void startPlay(int players);
    void finishPlay();
    void screenshot();
    void draw();
};

// Window coordinates to canvas pixels, through the layout the picture is
// drawn with; false outside the picture.
bool EditorWindow::canvasPoint(int wx, int wy, int& x, int& y) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(video.window, &ww, &wh);
    if (video.renderer) {
        SDL_GetRendererOutputSize(video.renderer, &ow, &oh);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(video.window)) {
        ow = surface->w;
        oh = surface->h;
    }
    if (ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0) return false;
    PictureLayout l = layoutCanvas(ow, oh, canvasWidth, canvasHeight, canvasWidth,
                                   canvasBaseHeight(options.aspect));
    // Mouse events come in window units while the layout is in output pixels, and the two differ
    // on high-density displays: in a window 800 wide with an output of 1600, wx = 100 becomes px =
    // 200. Rounding down with floor matters just left of or above the picture, where a plain cast
    // would turn -0.5 into 0 and count as inside.
    double px = wx * static_cast<double>(ow) / ww, py = wy * static_cast<double>(oh) / wh;
    x = static_cast<int>(std::floor((px - l.dest.x) * canvasWidth / l.dest.w));
    y = static_cast<int>(std::floor((py - l.dest.y) * canvasHeight / l.dest.h));
    return x >= 0 && y >= 0 && x < canvasWidth && y < canvasHeight;
}

void EditorWindow::handle(const SDL_Event& e) {
    int x = -1, y = -1;
    switch (e.type) {
    case SDL_QUIT: act(s, Action::quit, now()); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) leaveCanvas(s);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            video.stale = true;
            video.redraw();
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // While the game runs, presses, the wheel and keys are ignored, so the level and the
        // playing prompt stay as they are. Releases, mouse moves and the window's close button
        // still get through.
        if (!testPlayRunning(play) && canvasPoint(e.button.x, e.button.y, x, y))
            pressButton(s,
                        e.button.button == SDL_BUTTON_LEFT    ? 1
                        : e.button.button == SDL_BUTTON_RIGHT ? 3
                                                              : 0,
                        x, y, now());
        break;
    case SDL_MOUSEBUTTONUP: releaseButton(s); break;
    case SDL_MOUSEMOTION:
        if (canvasPoint(e.motion.x, e.motion.y, x, y))
            moveMouse(s, x, y, now());
        else
            leaveCanvas(s);
        break;
    case SDL_MOUSEWHEEL:
        if (!testPlayRunning(play) && e.wheel.y != 0)
            act(s, e.wheel.y > 0 ? Action::previousType : Action::nextType, now());
        break;
    case SDL_KEYDOWN:
        if (!testPlayRunning(play)) key(e.key);
        break;
    default: break;
    }
}

void EditorWindow::key(const SDL_KeyboardEvent& k) {
    SDL_Keycode sym = k.keysym.sym;
    bool shift = k.keysym.mod & KMOD_SHIFT, ctrl = k.keysym.mod & KMOD_CTRL,
         alt = k.keysym.mod & KMOD_ALT;
    double t = now();
    // Key repeat is ignored, or holding the keys would flip the window back and forth.
    if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
        if (!k.repeat) video.toggleFullscreen();
        return;
    }
    // Ctrl combinations end here even when unknown, so Ctrl+Y is a redo and never also the answer
    // yes to a prompt.
    if (ctrl) {
        if (sym == SDLK_z) act(s, shift ? Action::redo : Action::undo, t);
        if (sym == SDLK_y) act(s, Action::redo, t);
        if (sym == SDLK_s) act(s, Action::save, t);
        if (sym == SDLK_q) act(s, Action::quit, t);
        return;
    }
    // SDL's key code stays the digit when Shift is held, so Shift+2 arrives as 2 and picks type
    // 12. Shift with 4 to 9 does nothing, as there is no type above 13. With a prompt open the
    // digits fall through to the switch, which has no case for them.
    if (sym >= SDLK_0 && sym <= SDLK_9 && s.view.prompt == Prompt::none) {
        int digit = static_cast<int>(sym - SDLK_0);
        if (shift && digit <= 3)
            pickType(s, 10 + digit);
        else if (!shift)
            pickType(s, digit);
        return;
    }
    switch (sym) {
    case SDLK_TAB: act(s, shift ? Action::previousType : Action::nextType, t); break;
    case SDLK_w: act(s, shift ? Action::previousWall : Action::nextWall, t); break;
    case SDLK_m: act(s, Action::toggleMirror, t); break;
    case SDLK_y: act(s, Action::yes, t); break;
    case SDLK_n: act(s, Action::no, t); break;
    case SDLK_r: act(s, Action::restore, t); break;
    case SDLK_d: act(s, Action::discard, t); break;
    case SDLK_ESCAPE:
        act(s, s.view.prompt == Prompt::none ? Action::quit : Action::cancel, t);
        break;
    case SDLK_F1: act(s, Action::help, t); break;
    case SDLK_F5:
        if (s.view.prompt == Prompt::none) startPlay(1);
        break;
    case SDLK_F6:
        if (s.view.prompt == Prompt::none) startPlay(2);
        break;
    case SDLK_F12:
        if (!k.repeat) screenshot();
        break;
    default: break;
    }
}

void EditorWindow::startPlay(int players) {
    std::string error;
    if (!startTestPlay(play, options.gameExe, options.gameDir, options.playDir, s.editor.level,
                       players, error)) {
        say(s, "No test play: see the terminal", true, now());
        std::fprintf(stderr, "zaxball-edit: %s\n", error.c_str());
        return;
    }
    std::printf("play: started, %d player%s\n", players, players == 2 ? "s" : "");
    std::fflush(stdout);
    // Ends a stroke that is still under way, as the button may come up over the game's window and
    // never be reported here. The playing prompt set next also stays until finishPlay clears it.
    releaseButton(s);
    s.view.prompt = Prompt::playing;
    s.changed = true;
}

void EditorWindow::finishPlay() {
    // Called on every pass of the loop. It returns at once when no game runs or the game has not
    // ended, and since pollTestPlay gives a status only once, the end is announced once.
    auto status = pollTestPlay(play);
    if (!status) return;
    std::printf("play: over, status %d\n", *status);
    std::fflush(stdout);
    s.view.prompt = Prompt::none;
    say(s, *status == 0 ? "Test play over" : "The game ended with an error", *status != 0, now());
    SDL_RaiseWindow(video.window);
}

void EditorWindow::screenshot() {
    for (int n = 1; n <= 9999; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "zaxball-edit-%04d.png", n);
        fs::path path = s.file.parent_path() / name;
        // Claiming the name first: an existing picture is never overwritten.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            // A taken name moves on to the next number. Any other failure, such as a missing
            // permission, would meet every number alike and ends the search.
            if (errno == EEXIST) continue;
            break;
        }
        ::close(fd);
        std::string error;
        // At scale 2 the picture is 640 by 624 with aspect correction and 640 by 520 without,
        // whatever size the window has.
        if (writePng(path.string(), windowPicture(drawEditor(s.editor, s.view), 2, options.aspect),
                     error)) {
            std::printf("screenshot %s\n", path.c_str());
            std::fflush(stdout);
            say(s, "Saved " + path.filename().string(), false, now());
            return;
        }
        break;
    }
    say(s, "No screenshot: the directory is not writable", true, now());
}

void EditorWindow::draw() {
    RgbImage canvas = drawEditor(s.editor, s.view);
    PixelImage image{canvas.width, canvas.height, {}};
    image.pixels.resize(static_cast<std::size_t>(canvas.width) * canvas.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] =
            video.packer.pack(canvas.rgb[i * 3], canvas.rgb[i * 3 + 1], canvas.rgb[i * 3 + 2]);
    video.showPixels(image);
    // Cleared only after the picture is shown; the loop draws again when something sets it.
    s.changed = false;
}

// SIGTERM and SIGHUP (a closed terminal, `timeout`, a logout) end the
// editor with its unsaved work in the autosave. The handler only writes a
// byte into a pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};
// A type that a signal handler may write while the main code reads it.
volatile sig_atomic_t endingSignal = 0;

void onEndingSignal(int sig) {
    // The write may change errno, and the interrupted code could be about to read it, so the old
    // value is put back. Only calls allowed inside a signal handler may be added here.
    int saved = errno;
    endingSignal = sig;
    if (signalPipe[1] >= 0) (void)!::write(signalPipe[1], "x", 1);
    errno = saved;
}

void catchEndingSignals() {
    // Non-blocking at both ends: the handler can never hang on a full pipe, and the reader stops
    // when the pipe is empty. If no pipe can be made, both ends stay -1 and the flag alone carries
    // the signal.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

// The signal that asked the editor to end, or 0.
int endingSignalTaken() {
    char bytes[16];
    if (signalPipe[0] >= 0)
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
    // The answer comes from the flag, not from the bytes read, and the flag is not cleared: once a
    // signal has arrived, each later call returns it too.
    return endingSignal;
}

int noWindow(const char* why) {
    std::fprintf(stderr,
                 "zaxball-edit: cannot open a window (%s); without a display, --shot PNG draws "
                 "the editor into a picture\n",
                 why);
    return 2;
}

int fittingCanvasScale(bool aspect) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    // Leaves 16 units across and 64 down free around the canvas. A usable area of 1920 by 1080
    // with aspect correction gives min(1904 / 320, 1016 / 312) = min(5, 3) = 3. A desktop too
    // small for the canvas still gets scale 1.
    int k = std::min((usable.w - 16) / canvasWidth, (usable.h - 64) / canvasBaseHeight(aspect));
    return std::max(k, 1);
}

} // namespace

int canvasBaseHeight(bool aspect) {
    // Multiplied before dividing to stay exact in integers: 260 * 6 / 5 = 312.
    return aspect ? canvasHeight * 6 / 5 : canvasHeight;
}

RgbImage windowPicture(const RgbImage& canvas, int scale, bool aspect) {
    PixelImage image{canvas.width, canvas.height, {}};
    PixelPacker packer;
    image.pixels.resize(static_cast<std::size_t>(canvas.width) * canvas.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] =
            packer.pack(canvas.rgb[i * 3], canvas.rgb[i * 3 + 1], canvas.rgb[i * 3 + 2]);
    int w = canvas.width * scale,
        h = canvas.height * canvasBaseHeight(aspect) / canvasHeight * scale;
    AxisMap xs = sharpBilinear(canvas.width, w), ys = sharpBilinear(canvas.height, h);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    scaleRows(image, xs, ys, 0, h, out.data(), w);
    RgbImage picture{w, h, {}};
    picture.rgb.resize(out.size() * 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The shift brings the channel to the low eight bits and the cast drops the others.
        picture.rgb[i * 3] = static_cast<std::uint8_t>(out[i] >> packer.redShift);
        picture.rgb[i * 3 + 1] = static_cast<std::uint8_t>(out[i] >> packer.greenShift);
        picture.rgb[i * 3 + 2] = static_cast<std::uint8_t>(out[i] >> packer.blueShift);
    }
    return picture;
}

int runEditorWindow(Session& s, const WindowOptions& options) {
    EditorWindow w{s, options, {}, {}};
    w.video.canvasW = canvasWidth;
    w.video.canvasH = canvasHeight;
    w.video.canvasBaseH = canvasBaseHeight(options.aspect);
    std::string error;
    useOnlyRealDisplays();
    // SDL's own handlers would turn SIGTERM into a quit event, which asks
    // about unsaved changes and waits for an answer nobody gives.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Installed before the window is opened, so a signal that arrives during the opening is
    // remembered and the loop below ends before its first pass.
    catchEndingSignals();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return noWindow(SDL_GetError());
    int scale = options.scale > 0 ? options.scale : fittingCanvasScale(options.aspect);
    if (!w.video.open(scale, options.fullscreen, options.aspect, error)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return noWindow(error.c_str());
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_SetWindowTitle(w.video.window, ("Zaxball level editor: " + s.view.name).c_str());
    const int displayFd = displayEventFd(w.video.window);
    int sig = 0;
    while (!s.quit && (sig = endingSignalTaken()) == 0) {
        // These three can change without any display event: a check finishes, the game exits, a
        // message runs out. The shorter wait notices them soon, and an idle editor wakes less
        // often.
        bool busy = checkRunning(s.check) || testPlayRunning(w.play) || !s.view.message.empty();
        waitForDisplayEvent(displayFd, busy ? 10 : 100);
        SDL_Event e;
        // Testing quit here too keeps events still queued behind the quitting one from acting on a
        // session that is over.
        while (!s.quit && SDL_PollEvent(&e))
            w.handle(e);
        tick(s, w.now());
        w.finishPlay();
        // Drawing comes last, so that changes made by the events, the tick or the end of a test
        // play show in the same pass.
        if (s.changed) w.draw();
    }
    if (sig != 0) {
        // The work is kept first, before the wait for the game below, which may take a while.
        keepUnsavedWork(s);
        std::printf("ended by signal %d%s\n", sig,
                    s.editor.dirty()
                        ? ("; unsaved changes kept in " + autosavePath(s.file).string()).c_str()
                        : "");
        std::fflush(stdout);
        if (testPlayRunning(w.play)) ::kill(w.play.pid, SIGTERM);
    }
    // After a signal the game has been asked to end; after an ordinary quit this waits until the
    // player ends it. The polling reaps the child and removes its level file. It must come before
    // video.close, because finishPlay raises the window.
    while (testPlayRunning(w.play)) {
        w.finishPlay();
        SDL_Delay(20);
    }
    w.video.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The shell's convention for an end by signal: SIGTERM (15) gives 143 and SIGHUP (1) gives
    // 129.
    return sig != 0 ? 128 + sig : 0;
}

} // namespace zax::edit
