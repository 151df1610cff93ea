/*
 * Runs a shell script against a private virtual X server and hands back its exit status, so that
 * tests can drive a real window with keys and screenshots. Test::drive writes the script behind a
 * set of shell helpers, starts a Display, and runs the script with DISPLAY pointing at it. The
 * server lives exactly as long as the Display object. Screenshots saved as PPM by the helpers can
 * be loaded with readPpm.
 */
#include "window_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace window {

// The name goes into the shell command unquoted, so it must be a plain command name.
bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Takes only binary PPM with 8-bit channels; a missing, short or different file gives an empty
// Picture.
Picture readPpm(const std::string& path) {
    Picture pic;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> pic.width >> pic.height >> maxValue;
    // Exactly one whitespace byte ends the header. Skipping more would eat pixels whose value
    // happens to be that of a space or newline.
    in.get();
    if (magic != "P6" || maxValue != 255) return Picture{};
    pic.rgb.resize(static_cast<std::size_t>(pic.width) * pic.height * 3);
    in.read(reinterpret_cast<char*>(pic.rgb.data()), static_cast<std::streamsize>(pic.rgb.size()));
    if (!in) return Picture{};
    return pic;
}

Display::Display(const std::string& screen, const std::string& log) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
        // The write end stays open across exec, so the server can be told its descriptor number.
        std::string fd = std::to_string(ready[1]);
        // Only the abstract socket: binding it is atomic, where the socket
        // file in /tmp/.X11-unix is unlinked and taken over by a server that
        // then finds the number busy, leaving two servers answering to it.
        // No reset when the last client leaves: SDL opens and closes a
        // connection to see that the display is there, then opens its own,
        // which fails while the server resets.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", "-nolisten", "unix", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // The number comes once the server takes connections; a server that
    // fails closes the pipe instead.
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        pollfd p{ready[0], POLLIN, 0};
        // Waking each second lets the loop check its deadline even when the server stays silent.
        if (::poll(&p, 1, 1000) <= 0) continue;
        char c;
        // A read of 0 bytes means the server has gone, which shows only because the parent closed
        // its own write end. Otherwise digits collect up to the newline: "99" becomes ":99".
        if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(ready[0]);
    if (!number.empty()) display = ":" + number;
}

Display::~Display() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
    // signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Zero means the server is still running; any other result ends the wait, normally with the
    // process reaped.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// waiton retries a command until it succeeds, and after limit seconds gaveup ends the script with
// status 3. pixels paints the wanted colour white and the rest black, so the mean times the area
// is the count of matches. still needs two equal pictures in a row that are not nearly black. send
// waits for a new "key " line in the record file before it types the next key.
const char* const shellHelpers = R"sh(limit=${limit:-60}
gaveup() {
    echo "drive: gave up after $limit s waiting for: $*" >&2
    [ -z "$ZAX_KEEP_WINDOW_FILES" ] || cp -r . "$ZAX_KEEP_WINDOW_FILES/drive-$$"
    exit 3
}
waiton() {
    _end=$(( $(date +%s) + limit ))
    until "$@"; do
        [ "$(date +%s)" -lt "$_end" ] || gaveup "$@"
        sleep 0.05
    done
}
haveline() { grep -q -- "$1" "$2" 2>/dev/null; }
waitline() { waiton haveline "$1" "$2"; }
findwindow() { win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1); [ -n "$win" ]; }
waitwindow() { waiton findwindow "$1"; }
photo() { import -window "$1" "$2.png" 2>/dev/null && convert "$2.png" "$2.ppm"; }
pixels() {
    convert "$1.png" ${3:+-crop "$3"} -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
hascolour() { photo "$1" "$2" && [ "$(pixels "$2" "$3" "$5")" -ge "$4" ]; }
waitcolour() { waiton hascolour "$@"; }
lacks() { photo "$1" "$2" && [ "$(pixels "$2" "$3" "$5")" -lt "$4" ]; }
waitnocolour() { waiton lacks "$@"; }
stillonce() {
    photo "$1" "$2" || return 1
    if cmp -s "$2.ppm" "$2.last.ppm" && [ "$(convert "$2.png" -format '%[fx:mean>0.02]' info:)" = 1 ]; then
        rm -f "$2.last.ppm"
        return 0
    fi
    cp "$2.ppm" "$2.last.ppm"
    return 1
}
still() { rm -f "$2.last.ppm"; waiton stillonce "$1" "$2"; }
differs() { photo "$1" "$2" && ! cmp -s "$2.ppm" "$3.ppm"; }
changed() { waiton differs "$@"; }
prompted() {
    photo root "$1" && [ "$(pixels "$1" 'rgb(255,255,255)')" -ge 200 ] &&
        [ "$(pixels "$1" 'rgb(170,170,170)')" -ge 5000 ]
}
waitprompt() { waiton prompted "$1"; }
waitmenu() { waitcolour root "$1" 'rgb(0,0,255)' 300 && still root "$1"; }
keys() { _n=$(grep -c '^key ' "$1" 2>/dev/null); echo "${_n:-0}"; }
hastaken() { [ "$(keys "$1")" -ge "$2" ]; }
taken() { waiton hastaken "$1" "$2"; }
send() {
    _rec=$1
    shift
    for _k in "$@"; do
        _n=$(keys "$_rec")
        xdotool key "$_k"
        taken "$_rec" $((_n + 1))
    done
}
)sh";

void Test::SetUp() {
    // Skipping returns from SetUp at once, and the test body does not run.
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    fixture::writeGameFiles(game);
}

// Returns the script's exit status: 3 when a helper gave up, 124 when timeout stopped it, -1 when
// no display came up or the shell did not exit normally.
int Test::drive(const std::string& script, const std::string& screen, int limitSeconds) {
    work.write("drive.sh",
               std::string(shellHelpers) + "cd '" + work.path.string() + "'\n" + script);
    Display display(screen, file("xvfb.txt"));
    if (display.name().empty()) {
        ADD_FAILURE() << "no virtual X server: " << work.read("xvfb.txt");
        return -1;
    }
    // Leaks that the X and GL libraries leave at exit are not the game's.
    std::string command = "DISPLAY=" + display.name() +
                          " ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy timeout " +
                          std::to_string(limitSeconds) + " sh '" + file("drive.sh") + "' >'" +
                          file("drive.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace window
