// Measures a game in an X window as a player meets it: starts the program,
// types keys through XTest at random moments, photographs its window with
// XShm as fast as the server answers (a fraction of a millisecond per
// picture) and reports, per plan:
//   - exec to window, and to first picture: from starting the program to
//     the first photograph of its window, and to the first
//     photograph of its window with a pixel that is not black;
//   - per state: key to the first changed pixel of the probe's region
//     (median, p90, n), the process's CPU (all threads) as a share of one
//     core, resident memory and threads at the state's end, and, from the
//     lines the program added to its stats file during the state, the
//     refresh rate, the median interval and the refresh periods (of the
//     game's 70.086 Hz) without a line;
//   - per state, where a key's time goes, from the "# key" lines of the
//     stats file (the system's monotonic clock, which both share): to the
//     X server having it (the first photograph's reply after the key), to
//     the game's key queue, to the game's key read, to the picture handed to
//     the X server, and to the photograph that shows it.
// Several plans (the game and a peer) are measured one after another in the
// same run and reported side by side. The plan format is in the README.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double monotonic() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void sleepFor(double seconds) {
    if (seconds <= 0) return;
    timespec ts{static_cast<time_t>(seconds),
                static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
    nanosleep(&ts, nullptr);
}

// ---- plans -----------------------------------------------------------------

struct Probe {
    std::string key;
    bool measured = false;
    double x = 0, y = 0, w = 1, h = 1; // the region, in fractions of the window
    bool moving = false;               // typed only while the window is changing (a rally)
};

struct Step {
    enum Kind { pause, press, state } kind = pause;
    double seconds = 0;
    std::string key;
    std::string name;                  // of a state
    double gapMin = 0.3, gapMax = 0.6; // between a state's keys
    std::size_t keys = 0;              // keys to time at least, within 4 times its seconds
    std::vector<Probe> probes;
};

struct Plan {
    std::string name, window;
    std::string command;
    std::vector<std::string> env;
    double sinkRate = 0; // `sink`: a FIFO read at this many frames a second, as {sink}
    int sinkFrameBytes = 4;
    std::vector<Step> steps;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "zaxball-xlatency: %s\n", message.c_str());
    return false;
}

bool readPlan(const std::string& path, Plan& plan) {
    std::ifstream in(path);
    if (!in) return fail("cannot read " + path);
    Step* open = nullptr;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        auto rest = [&] {
            std::string r;
            std::getline(words, r);
            r.erase(0, r.find_first_not_of(' '));
            return r;
        };
        std::string where = path + ":" + std::to_string(number) + ": ";
        if (word == "name") {
            plan.name = rest();
        } else if (word == "window") {
            plan.window = rest();
        } else if (word == "command") {
            plan.command = rest();
        } else if (word == "env") {
            plan.env.push_back(rest());
        } else if (word == "sink") {
            if (!(words >> plan.sinkRate >> plan.sinkFrameBytes) || plan.sinkRate <= 0 ||
                plan.sinkFrameBytes <= 0)
                return fail(where + "sink FRAMES_PER_SECOND BYTES_PER_FRAME");
        } else if (word == "wait") {
            Step s;
            if (!(words >> s.seconds)) return fail(where + "wait SECONDS");
            plan.steps.push_back(s);
        } else if (word == "key") {
            Step s;
            s.kind = Step::press;
            if (!(words >> s.key)) return fail(where + "key NAME");
            words >> s.seconds;
            plan.steps.push_back(s);
        } else if (word == "state") {
            Step s;
            s.kind = Step::state;
            if (!(words >> s.name >> s.seconds)) return fail(where + "state NAME SECONDS");
            plan.steps.push_back(s);
            open = &plan.steps.back();
        } else if (word == "gap" && open) {
            if (!(words >> open->gapMin >> open->gapMax)) return fail(where + "gap MIN MAX");
        } else if (word == "keys" && open) {
            if (!(words >> open->keys)) return fail(where + "keys COUNT");
        } else if ((word == "probe" || word == "send") && open) {
            Probe p;
            p.measured = word == "probe";
            if (!(words >> p.key)) return fail(where + word + " KEY");
            if (p.measured && !(words >> p.x >> p.y >> p.w >> p.h)) {
                p.x = p.y = 0;
                p.w = p.h = 1;
            }
            words.clear();
            std::string flag;
            if (words >> flag) {
                if (flag != "moving") return fail(where + "probe KEY [X Y W H] [moving]");
                p.moving = true;
            }
            open->probes.push_back(p);
        } else if (word == "end") {
            open = nullptr;
        } else {
            return fail(where + "unknown line: " + line);
        }
    }
    if (plan.command.empty() || plan.window.empty())
        return fail(path + ": needs command and window");
    if (plan.name.empty()) plan.name = plan.window;
    return true;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// ---- the X side -----------------------------------------------------------

int xErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

struct Grabber {
    Display* display = nullptr;
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    int width = 0, height = 0;

    ~Grabber() { release(); }
    void release() {
        if (!image) return;
        XShmDetach(display, &shm);
        XDestroyImage(image);
        shmdt(shm.shmaddr);
        shmctl(shm.shmid, IPC_RMID, nullptr);
        image = nullptr;
    }
    bool size(int w, int h) {
        if (image && w == width && h == height) return true;
        release();
        Screen* screen = DefaultScreenOfDisplay(display);
        image = XShmCreateImage(display, DefaultVisualOfScreen(screen),
                                DefaultDepthOfScreen(screen), ZPixmap, nullptr, &shm, w, h);
        if (!image) return false;
        shm.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        XShmAttach(display, &shm);
        XSync(display, False);
        width = w;
        height = h;
        return true;
    }
    // The pixels of a rectangle of the window, as one string of bytes.
    bool grab(Window window, int x, int y, int w, int h, std::string& pixels) {
        if (!size(w, h)) return false;
        int before = xErrors;
        if (!XShmGetImage(display, window, image, x, y, AllPlanes) || xErrors != before)
            return false;
        pixels.assign(image->data, static_cast<std::size_t>(image->bytes_per_line) * h);
        return true;
    }
};

// The process a window says it belongs to (_NET_WM_PID), 0 when it does not say.
long windowPid(Display* display, Window w) {
    Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) return 0;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// A viewable window whose title holds `title` and that belongs to `pid`
// (or does not say whose it is).
Window findWindow(Display* display, Window root, const std::string& title, long pid) {
    Window parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(display, children[i], &name) && name && std::strstr(name, title.c_str()) &&
            XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) {
            long owner = windowPid(display, children[i]);
            if (owner == 0 || owner == pid) found = children[i];
        }
        if (name) XFree(name);
        if (!found) found = findWindow(display, children[i], title, pid);
    }
    if (children) XFree(children);
    return found;
}

void typeKey(Display* display, const std::string& name, bool down) {
    KeySym sym = XStringToKeysym(name.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
        std::fprintf(stderr, "zaxball-xlatency: no key %s\n", name.c_str());
        return;
    }
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
}

// ---- the process ------------------------------------------------------------

struct ProcessFigures {
    double cpuSeconds = 0;
    long rssKiB = 0;
    int threads = 0;
};

ProcessFigures readProcess(pid_t pid) {
    ProcessFigures f;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> v;
        for (std::string s; fields >> s;)
            v.push_back(s);
        // After the name: state is field 3; utime 14 and stime 15.
        if (v.size() > 13)
            f.cpuSeconds =
                (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.rssKiB = std::atol(line.c_str() + 6);
        if (line.rfind("Threads:", 0) == 0) f.threads = std::atoi(line.c_str() + 8);
    }
    return f;
}

// Each thread's time on a processor, by its name, in nanoseconds (the
// scheduler's own count, finer than the clock ticks of /proc/PID/stat).
std::map<std::string, double> threadTimes(pid_t pid) {
    std::map<std::string, double> times;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(opendir(dir.c_str()), closedir);
    if (!tasks) return times;
    while (dirent* e = readdir(tasks.get())) {
        if (e->d_name[0] == '.') continue;
        std::string task = dir + "/" + e->d_name;
        std::ifstream name(task + "/comm"), stat(task + "/schedstat");
        std::string comm;
        double ns = 0;
        if (std::getline(name, comm) && (stat >> ns)) times[comm] += ns;
    }
    return times;
}

// The time the tool's cores have been busy, idle and taken by the machine
// under this one (steal: a virtual machine's host running something else),
// in the kernel's ticks.
struct CoreTimes {
    double steal = 0, total = 0;
};

CoreTimes readCoreTimes() {
    CoreTimes t;
    cpu_set_t mine;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return t;
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        int cpu = -1;
        if (std::sscanf(line.c_str(), "cpu%d", &cpu) != 1 || cpu < 0 || cpu >= CPU_SETSIZE ||
            !CPU_ISSET(cpu, &mine))
            continue;
        std::istringstream fields(line.substr(line.find(' ')));
        std::vector<double> v;
        for (double x; fields >> x;)
            v.push_back(x);
        // user nice system idle iowait irq softirq steal (guest time is in user)
        for (std::size_t i = 0; i < v.size() && i < 8; ++i)
            t.total += v[i];
        if (v.size() > 7) t.steal += v[7];
    }
    return t;
}

pid_t start(const Plan& plan, const std::string& command) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& e : plan.env)
        putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// ---- the sound sink --------------------------------------------------------

// A sound device that plays at its true rate without a sound card: a FIFO
// that SDL's disk driver writes (with SDL_DISKAUDIODELAY=0, so that the
// driver itself does not sleep) and that this reads block by block on the
// clock, at the device's rate. The driver paces itself in whole
// milliseconds otherwise (a 128-frame block at 48 kHz every 2 ms, a third
// too fast), and the program would render a third more sound than it
// plays. The pipe holds a page, so the writer is held to the reader's pace.
struct Sink {
    std::string path;
    double framesPerSecond = 0;
    int frameBytes = 4;
    std::atomic<bool> stop{false};
    long long flowed = 0; // the reader's; read after close()
    double flowing = 0;   // seconds with sound flowing
    bool realtime = false;
    std::thread reader;

    bool open(double rate, int bytesPerFrame) {
        framesPerSecond = rate;
        frameBytes = bytesPerFrame;
        path = "/tmp/zaxball-xlatency-" + std::to_string(getpid()) + ".sink";
        std::remove(path.c_str());
        if (mkfifo(path.c_str(), 0600) != 0) return fail("cannot make " + path);
        // Read and write: opening never waits for the program, and its
        // closing is no end of the file for a later one.
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) return fail("cannot open " + path);
        fcntl(fd, F_SETPIPE_SZ, 4096);
        reader = std::thread([this, fd] { run(fd); });
        return true;
    }
    void run(int fd) {
        constexpr std::size_t block = 512; // 128 frames of 16-bit stereo
        char buffer[block];
        // A sound card's clock runs whatever the processors do: real time,
        // where allowed, above the program's own threads.
        sched_param param{};
        param.sched_priority = 20;
        realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        double next = 0, last = -1;
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                last = -1; // the program rests its sound: no debt to catch up
                continue;
            }
            ssize_t n = read(fd, buffer, block);
            if (n <= 0) continue;
            double now = monotonic();
            if (last < 0 || now - last > 0.02) {
                next = now;
            } else {
                flowing = flowing + (now - last);
                flowed += n;
            }
            last = now;
            next += static_cast<double>(n) / (framesPerSecond * frameBytes);
            timespec at{static_cast<time_t>(next),
                        static_cast<long>((next - static_cast<long>(next)) * 1e9)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
        ::close(fd);
    }
    // Frames a second while sound flowed.
    double rate() const {
        return flowing > 0 ? static_cast<double>(flowed) / frameBytes / flowing : 0;
    }
    void close() {
        if (!reader.joinable()) return;
        stop = true;
        reader.join();
        std::remove(path.c_str());
    }
};

// ---- measuring --------------------------------------------------------------

struct StateResult {
    std::string name;
    std::vector<double> latencies;                    // milliseconds
    std::map<std::string, std::vector<double>> byKey; // the same, by probe key
    int missed = 0;                                   // no change within a second
    int held = 0; // shown only after the program's own long wait
    int busy = 0; // the region never stood still before the key
    double cpuShare = 0;
    std::map<std::string, double> threadShares; // by thread name, of one core
    double stealShare = -1;                     // of the tool's cores' time
    long rssKiB = 0;
    int threads = 0;
    double rate = 0, medianInterval = 0;
    int frames = 0, longIntervals = 0; // lines, and refresh periods without one
    // The keys seen, each: sent, the X server's reply after it, seen.
    struct Seen {
        double sent, server, seen;
    };
    std::vector<Seen> seen;
    // From the key sent, milliseconds: to the X server, the game's queue,
    // its key read, its picture sent, the photograph.
    std::vector<double> toServer, toQueue, toRead, toShown, toSeen;
};

// The game's own line for a key: queued, taken by a key read, picture sent.
struct KeyLine {
    double queued, taken, shown;
};

// Matches each key seen with the game's line for it: the first key queued
// after it was sent, whose picture went out before it was seen.
void keyHalves(const std::vector<KeyLine>& lines, StateResult& r) {
    for (const StateResult::Seen& k : r.seen) {
        auto line = std::find_if(lines.begin(), lines.end(), [&](const KeyLine& l) {
            return l.queued >= k.sent && l.queued < k.seen;
        });
        if (line == lines.end() || line->shown > k.seen + 0.002) continue;
        r.toServer.push_back((k.server - k.sent) * 1000);
        r.toQueue.push_back((line->queued - k.sent) * 1000);
        r.toRead.push_back((line->taken - k.sent) * 1000);
        r.toShown.push_back((line->shown - k.sent) * 1000);
        r.toSeen.push_back((k.seen - k.sent) * 1000);
    }
}

struct PlanResult {
    std::string name;
    double firstWindow = -1;  // seconds: the window could be photographed
    double firstPicture = -1; // seconds
    std::vector<StateResult> states;
    std::string notes; // the stats file's own lines about the run ("# audio ...")
    bool ok = false;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

std::size_t fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::ate | std::ios::binary);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

// The refresh figures of the stats lines between two offsets of the file.
void refreshFigures(const std::string& path, std::size_t from, std::size_t to, StateResult& r) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::string text(to > from ? to - from : 0, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::istringstream lines(text);
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        times.push_back(std::atof(line.c_str()));
    }
    if (times.size() < 3) return;
    // The first line may be cut by the offset: drop it.
    times.erase(times.begin());
    // The game's stats name refresh periods of 1 / 70.086 s on its clock.
    auto period = [](double t) { return static_cast<long>(std::floor(t * 70.086 + 1e-7)); };
    std::vector<double> intervals;
    for (std::size_t i = 1; i < times.size(); ++i) {
        intervals.push_back(times[i] - times[i - 1]);
        r.longIntervals +=
            static_cast<int>(std::max(0L, period(times[i]) - period(times[i - 1]) - 1));
    }
    r.frames = static_cast<int>(times.size());
    r.rate = static_cast<double>(times.size() - 1) / (times.back() - times.front());
    r.medianInterval = quantile(intervals, 0.5) * 1000.0;
}

constexpr double heldMilliseconds = 250;

struct Session {
    Display* display = nullptr;
    Grabber grabber;
    Window window = 0;
    int width = 0, height = 0;
    std::mt19937 random;
    double secondsOverride = 0;
    pid_t pid = 0;
    std::string keepStats; // a copy of the stats file, for a closer look

    bool locate(const std::string& title) {
        window = findWindow(display, DefaultRootWindow(display), title, pid);
        XWindowAttributes a;
        if (!window || !XGetWindowAttributes(display, window, &a)) return false;
        width = a.width;
        height = a.height;
        // Keys go to the focused window; without a window manager the
        // focus follows the pointer, which may be elsewhere.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        return true;
    }

    // One probe: waits until the region stands still for 30 ms (at most a
    // second), then types the key and watches the region change.
    void probe(const Probe& p, StateResult& r) {
        int x = static_cast<int>(p.x * width), y = static_cast<int>(p.y * height);
        int w = std::max(1, static_cast<int>(p.w * width)),
            h = std::max(1, static_cast<int>(p.h * height));
        w = std::min(w, width - x);
        h = std::min(h, height - y);
        std::string before, now;
        if (!p.measured) {
            typeKey(display, p.key, true);
            typeKey(display, p.key, false);
            return;
        }
        if (p.moving && !waitForMotion()) {
            ++r.busy;
            return;
        }
        double still = monotonic(), give = still + 1.0;
        if (!grabber.grab(window, x, y, w, h, before)) return;
        while (monotonic() - still < 0.03) {
            if (monotonic() > give) {
                ++r.busy;
                return;
            }
            if (!grabber.grab(window, x, y, w, h, now)) return;
            if (now != before) {
                before = now;
                still = monotonic();
            }
        }
        // Grabs end just after the X server has taken the program's own
        // drawing, which would tie the key to the program's frames; a
        // random moment within a 70 Hz frame unties it.
        sleepFor(std::uniform_real_distribution<double>(0, 1.0 / 70)(random));
        if (!grabber.grab(window, x, y, w, h, before)) return;
        double sent = monotonic(), server = -1;
        typeKey(display, p.key, true);
        bool seen = false;
        while (monotonic() - sent < 1.0) {
            double asked = monotonic();
            if (!grabber.grab(window, x, y, w, h, now)) break;
            // The server takes requests in order: it has the key by this reply.
            if (server < 0) server = monotonic();
            if (now != before) {
                double at = (asked + monotonic()) / 2;
                double ms = (at - sent) * 1000.0;
                // A key typed while the program waits on purpose (a point's
                // pause) shows when the wait is over: not the window's doing.
                if (ms > heldMilliseconds)
                    ++r.held;
                else {
                    r.latencies.push_back(ms);
                    r.byKey[p.key].push_back(ms);
                    r.seen.push_back({sent, server, at});
                }
                seen = true;
                break;
            }
        }
        typeKey(display, p.key, false);
        if (!seen) ++r.missed;
    }

    // Whether the window changes within 30 ms, waiting up to 3 s for it.
    bool waitForMotion() {
        std::string a, b;
        for (double until = monotonic() + 3; monotonic() < until;) {
            if (!grabber.grab(window, 0, 0, width, height, a)) return false;
            sleepFor(0.03);
            if (!grabber.grab(window, 0, 0, width, height, b)) return false;
            if (a != b) return true;
            sleepFor(0.05);
        }
        return false;
    }

    void runState(const Step& s, const std::string& stats, StateResult& r) {
        r.name = s.name;
        double seconds = secondsOverride > 0 ? secondsOverride : s.seconds;
        std::uniform_real_distribution<double> gap(s.gapMin, s.gapMax);
        ProcessFigures a = readProcess(pid);
        std::map<std::string, double> threadsBefore = threadTimes(pid);
        CoreTimes coresBefore = readCoreTimes();
        std::size_t from = stats.empty() ? 0 : fileSize(stats);
        double t0 = monotonic(), end = t0 + seconds, last = t0 + 4 * seconds;
        // A state ends after a whole round of its keys, in a known place,
        // once it has timed its keys or run four times its length.
        auto more = [&] {
            double now = monotonic();
            return now < end || (r.latencies.size() < s.keys && now < last);
        };
        for (std::size_t i = 0; more() || i % std::max<std::size_t>(1, s.probes.size()); ++i) {
            if (!s.probes.empty()) probe(s.probes[i % s.probes.size()], r);
            sleepFor(gap(random));
        }
        double t1 = monotonic();
        ProcessFigures b = readProcess(pid);
        CoreTimes coresAfter = readCoreTimes();
        if (coresAfter.total > coresBefore.total)
            r.stealShare = (coresAfter.steal - coresBefore.steal) /
                           (coresAfter.total - coresBefore.total) * 100.0;
        r.cpuShare = (b.cpuSeconds - a.cpuSeconds) / (t1 - t0) * 100.0;
        for (const auto& [name, ns] : threadTimes(pid))
            r.threadShares[name] = (ns - threadsBefore[name]) / 1e9 / (t1 - t0) * 100.0;
        r.rssKiB = b.rssKiB;
        r.threads = b.threads;
        if (!stats.empty()) refreshFigures(stats, from, fileSize(stats), r);
    }

    PlanResult run(const Plan& plan) {
        PlanResult result;
        result.name = plan.name;
        std::string stats = "/tmp/zaxball-xlatency-" + std::to_string(getpid()) + ".stats";
        bool usesStats = plan.command.find("{stats}") != std::string::npos;
        std::string command = replaceAll(plan.command, "{stats}", stats);
        Sink sink;
        Plan startedPlan = plan;
        if (plan.sinkRate > 0) {
            if (!sink.open(plan.sinkRate, plan.sinkFrameBytes)) return result;
            for (std::string& e : startedPlan.env)
                e = replaceAll(e, "{sink}", sink.path);
        }
        double started = monotonic();
        pid = start(startedPlan, command);
        // The first photograph of the window with a pixel that is not black.
        std::string pixels;
        while (monotonic() - started < 20) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                fail(plan.name + ": the program ended before showing a picture");
                return result;
            }
            if ((window || locate(plan.window)) &&
                grabber.grab(window, 0, 0, width, height, pixels)) {
                if (result.firstWindow < 0) result.firstWindow = monotonic() - started;
                bool black = true;
                for (std::size_t i = 0; i + 3 < pixels.size() && black; i += 4)
                    black = (pixels[i] | pixels[i + 1] | pixels[i + 2]) == 0;
                if (!black) {
                    result.firstPicture = monotonic() - started;
                    break;
                }
            } else {
                window = 0;
                sleepFor(0.0002);
            }
        }
        for (const Step& s : plan.steps) {
            if (s.kind == Step::pause) sleepFor(s.seconds);
            if (s.kind == Step::press) {
                typeKey(display, s.key, true);
                typeKey(display, s.key, false);
                sleepFor(s.seconds);
            }
            if (s.kind == Step::state) {
                locate(plan.window); // it may have changed size
                result.states.emplace_back();
                runState(s, usesStats ? stats : std::string(), result.states.back());
            }
        }
        kill(pid, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
            sleepFor(0.1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        sink.close();
        std::ifstream lines(stats);
        std::vector<KeyLine> keys;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("# audio", 0) == 0 || line.rfind("# priority", 0) == 0 ||
                line.rfind("# pacing", 0) == 0 || line.rfind("# sending", 0) == 0)
                result.notes += (result.notes.empty() ? "" : "; ") + line.substr(2);
            KeyLine k;
            if (std::sscanf(line.c_str(), "# key %lf %lf %lf", &k.queued, &k.taken, &k.shown) == 3)
                keys.push_back(k);
        }
        if (plan.sinkRate > 0) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "sink took %.0f frames a second while sound flowed (paced at %.0f%s)",
                          sink.rate(), plan.sinkRate, sink.realtime ? ", real time" : "");
            result.notes += (result.notes.empty() ? "" : "; ") + std::string(line);
        }
        for (StateResult& r : result.states)
            keyHalves(keys, r);
        if (!keepStats.empty() && usesStats) { // a peer without one keeps the game's
            std::ifstream from(stats, std::ios::binary);
            std::ofstream to(keepStats, std::ios::binary);
            to << from.rdbuf();
        }
        std::remove(stats.c_str());
        window = 0;
        result.ok = true;
        return result;
    }
};

std::string figure(double v, const char* format) {
    if (v < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void report(const std::vector<PlanResult>& results) {
    std::vector<std::string> stateNames;
    for (const PlanResult& p : results)
        for (const StateResult& s : p.states)
            if (std::find(stateNames.begin(), stateNames.end(), s.name) == stateNames.end())
                stateNames.push_back(s.name);
    std::printf("| figure |");
    for (const PlanResult& p : results)
        std::printf(" %s |", p.name.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < results.size(); ++i)
        std::printf("---|");
    std::printf("\n| exec to window (mapped, any picture) |");
    for (const PlanResult& p : results)
        std::printf(" %s |", figure(p.firstWindow * 1000.0, "%.0f ms").c_str());
    std::printf("\n| exec to first picture |");
    for (const PlanResult& p : results)
        std::printf(" %s |", figure(p.firstPicture * 1000.0, "%.0f ms").c_str());
    std::printf("\n");
    auto row = [&](const std::string& state, const char* label, auto text) {
        std::printf("| %s: %s |", state.c_str(), label);
        for (const PlanResult& p : results) {
            auto s = std::find_if(p.states.begin(), p.states.end(),
                                  [&](const StateResult& r) { return r.name == state; });
            std::printf(" %s |", s == p.states.end() ? "-" : text(*s).c_str());
        }
        std::printf("\n");
    };
    std::printf("| stats file notes |");
    for (const PlanResult& p : results)
        std::printf(" %s |", p.notes.empty() ? "-" : p.notes.c_str());
    std::printf("\n");
    for (const std::string& state : stateNames) {
        row(state, "key to screen, median / p90 (n)", [](const StateResult& s) {
            if (s.latencies.empty()) return std::string("-");
            return figure(quantile(s.latencies, 0.5), "%.1f") + " / " +
                   figure(quantile(s.latencies, 0.9), "%.1f ms") + " (" +
                   std::to_string(s.latencies.size()) + ")";
        });
        std::vector<std::string> keys;
        for (const PlanResult& p : results)
            for (const StateResult& s : p.states)
                if (s.name == state && s.byKey.size() > 1)
                    for (const auto& [key, v] : s.byKey)
                        if (std::find(keys.begin(), keys.end(), key) == keys.end())
                            keys.push_back(key);
        for (const std::string& key : keys)
            row(state, ("key " + key + ", median / p90 (n)").c_str(), [&](const StateResult& s) {
                auto it = s.byKey.find(key);
                if (it == s.byKey.end()) return std::string("-");
                return figure(quantile(it->second, 0.5), "%.1f") + " / " +
                       figure(quantile(it->second, 0.9), "%.1f ms") + " (" +
                       std::to_string(it->second.size()) + ")";
            });
        row(state,
            "a key's time: X server / game's queue / key read / picture sent / seen, "
            "medians (p90) in ms (n)",
            [](const StateResult& s) {
                if (s.toSeen.empty()) return std::string("-");
                std::string text;
                for (const auto* v : {&s.toServer, &s.toQueue, &s.toRead, &s.toShown, &s.toSeen})
                    text += (text.empty() ? "" : " / ") + figure(quantile(*v, 0.5), "%.1f") + " (" +
                            figure(quantile(*v, 0.9), "%.1f") + ")";
                return text + " (" + std::to_string(s.toSeen.size()) + ")";
            });
        // Where the tail's time went: the slowest tenth of the keys, each.
        row(state, "the slowest tenth of keys, each: X server / queue / key read / sent / seen, ms",
            [](const StateResult& s) {
                const std::size_t n = s.toSeen.size();
                if (n == 0) return std::string("-");
                std::vector<std::size_t> order(n);
                for (std::size_t i = 0; i < n; ++i)
                    order[i] = i;
                std::sort(order.begin(), order.end(),
                          [&](std::size_t a, std::size_t b) { return s.toSeen[a] > s.toSeen[b]; });
                std::string text;
                for (std::size_t k = 0; k < (n + 9) / 10; ++k) {
                    std::size_t i = order[k];
                    char one[96];
                    std::snprintf(one, sizeof one, "%.1f/%.1f/%.1f/%.1f/%.1f", s.toServer[i],
                                  s.toQueue[i], s.toRead[i], s.toShown[i], s.toSeen[i]);
                    text += (text.empty() ? "" : "; ") + std::string(one);
                }
                return text;
            });
        row(state, "keys shown after 250 ms / not in 1 s / region busy", [](const StateResult& s) {
            return std::to_string(s.held) + " / " + std::to_string(s.missed) + " / " +
                   std::to_string(s.busy);
        });
        row(state, "CPU of one core",
            [](const StateResult& s) { return figure(s.cpuShare, "%.2f %%"); });
        row(state, "CPU of one core by thread (time on a processor)", [](const StateResult& s) {
            std::string text;
            double all = 0;
            for (const auto& [name, share] : s.threadShares) {
                text += (text.empty() ? "" : ", ") + name + " " + figure(share, "%.2f %%");
                all += share;
            }
            return text.empty() ? std::string("-") : text + "; all " + figure(all, "%.2f %%");
        });
        row(state, "time the machine took from the tool's cores (steal)",
            [](const StateResult& s) { return figure(s.stealShare, "%.1f %%"); });
        row(state, "resident memory, threads", [](const StateResult& s) {
            return figure(s.rssKiB / 1024.0, "%.1f MiB") + ", " + std::to_string(s.threads);
        });
        row(state, "refresh rate (median interval; periods without a line)",
            [](const StateResult& s) {
                if (s.frames == 0) return std::string("-");
                return figure(s.rate, "%.3f Hz") + " (" + figure(s.medianInterval, "%.2f ms") +
                       "; " + std::to_string(s.longIntervals) + " of " +
                       std::to_string(s.frames + s.longIntervals) + ")";
            });
    }
}

int usage() {
    std::fprintf(stderr, "usage: zaxball-xlatency [--seconds S] [--seed N] [--set NAME=VALUE]... "
                         "[--keep-stats FILE] PLAN [PLAN...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Plan> plans;
    std::map<std::string, std::string> vars;
    double seconds = 0;
    unsigned seed = static_cast<unsigned>(time(nullptr));
    std::vector<std::string> paths;
    std::string keepStats;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--keep-stats" && i + 1 < argc)
            keepStats = argv[++i];
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::atol(argv[++i]));
        else if (a == "--set" && i + 1 < argc && std::strchr(argv[i + 1], '=')) {
            std::string v = argv[++i];
            vars[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
        } else if (a.rfind("--", 0) == 0)
            return usage();
        else
            paths.push_back(a);
    }
    if (paths.empty()) return usage();
    if (!vars.count("build")) vars["build"] = "build";
    if (!vars.count("game")) vars["game"] = vars["build"] + "/game";
    for (const std::string& path : paths) {
        Plan plan;
        if (!readPlan(path, plan)) return 2;
        for (auto& [name, value] : vars)
            plan.command = replaceAll(plan.command, "{" + name + "}", value);
        plans.push_back(plan);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zaxball-xlatency: no X display (run it under xvfb-run)\n");
        return 2;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XShmQueryExtension(display) ||
        !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "zaxball-xlatency: the X server lacks MIT-SHM or XTEST\n");
        return 2;
    }
    XSetErrorHandler(countError);
    signal(SIGPIPE, SIG_IGN);
    Session session;
    session.display = display;
    session.grabber.display = display;
    session.random.seed(seed);
    session.secondsOverride = seconds;
    session.keepStats = keepStats;
    std::vector<PlanResult> results;
    for (const Plan& plan : plans)
        results.push_back(session.run(plan));
    report(results);
    std::fflush(stdout);
    session.grabber.release();
    XCloseDisplay(display);
    bool ok = std::all_of(results.begin(), results.end(), [](const PlanResult& r) { return r.ok; });
    return ok ? 0 : 1;
}
