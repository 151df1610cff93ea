/*
 * Plays a game in step with another machine by standing between the game and the real host. The
 * game's calls reach NetHost, which passes them to `inner` and diverts keys typed there to the
 * session; at a sync point it takes the agreed keys from the session and pushes them into the
 * game's queue. The free functions prepare this: sessionConfig gathers the settings, startSession
 * or openRoomLink does the handshake, and runNetworked then wraps the host and runs the game.
 * `step` counts the sync points, and once `ended` is set the next one throws ProgramExit.
 */
#include "host/net_play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <set>

#include "base/errors.h"
#include "base/files.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "host/demo.h"
#include "host/state_report.h"
#include "net/room_transport.h"
#include "video/screen.h"

namespace zax {

namespace {

constexpr char escapeCode = 27;
constexpr const char* campaignChoice = "1";
// A long wait looks at the network this often: pongs and keys go out on time.
constexpr double serviceInterval = 0.005;

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char for names with bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares in lower case, so LEVEL.ZXB counts. A name that is nothing but the ending, such as
// ".zxb", does not, because the size test is strict.
bool matchFile(const std::string& name) {
    std::string l = lower(name);
    auto ends = [&](const char* tail) {
        std::string t = tail;
        return l.size() > t.size() && l.compare(l.size() - t.size(), t.size(), t) == 0;
    };
    return ends(".bsg") || ends(".fsi") || ends(".snd") || ends(".zxb") ||
           l == lower(settingsFileName) || l == "highs.dat";
}

// One run of 64-bit FNV-1a. The hash is passed by reference, so successive calls continue it as if
// their bytes were one stream.
void mix(std::uint64_t& h, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ULL;
    }
}

net::NetKey toNet(KeyPress k) {
    return {k.code, k.scan};
}

} // namespace

std::uint64_t gameFilesHash() {
    // The set sorts the lower-case names and drops repeats, so neither the order of a directory
    // listing nor a file found in two directories changes the hash.
    std::set<std::string> names;
    std::vector<std::filesystem::path> dirs = fileLocations().readDirs;
    dirs.push_back(fileLocations().configDir);
    for (const auto& dir : dirs) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec) && matchFile(it->path().filename().string()))
                names.insert(lower(it->path().filename().string()));
    }
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::string& name : names) {
        // The extra byte is the string's terminating zero, which marks where the name stops and
        // the contents begin. A file that cannot be read adds its name alone.
        mix(h, reinterpret_cast<const std::uint8_t*>(name.data()), name.size() + 1);
        if (auto bytes = readWholeFile(name)) mix(h, bytes->data(), bytes->size());
    }
    return h;
}

std::uint64_t stateHash() {
    std::string report = stateReport(0.0);
    return fnv1a64(reinterpret_cast<const std::uint8_t*>(report.data()), report.size());
}

// The menu's eight lines, all in place: no message box over them.
bool mainMenuShowing() {
    struct Line {
        int row, column;
        const char* text;
    };
    static constexpr Line lines[] = {
        {4, 17, "ZAXBALL"},
        {7, 12, "1 PLAYER vs. CPU"},
        {9, 12, "2 PLAYER vs. PLAYER"},
        {11, 12, "3 LOAD A LEVEL"},
        {13, 12, "4 HIGH SCORES"},
        {15, 12, "5 VIEW HELP"},
        {17, 12, "6 QUIT"},
        {20, 8, "CHOOSE AN OPTION [ 1 - 6 ]"},
    };
    if (screen.mode != ScreenMode::graphics) return false;
    std::vector<std::string> rows = screenTextRows();
    for (const Line& line : lines) {
        // Rows and columns in the table count from 1. {4, 17, "ZAXBALL"} therefore compares 7
        // characters of rows[3] from offset 16. The table reaches row 20, so at least that many
        // rows are needed.
        const std::string& row = rows[static_cast<std::size_t>(line.row - 1)];
        std::string text = line.text;
        if (row.compare(static_cast<std::size_t>(line.column - 1), text.size(), text) != 0)
            return false;
    }
    return true;
}

NetHost::NetHost(Host& in, net::KeySource& s) : inner(in), session(s) {}

// The network is looked at after withOwnQueue has handed over the keys typed during the call. If
// the session has ended, end() turns that into ProgramExit, so this may not return.
template <class F> void NetHost::innerCall(F&& call) {
    withOwnQueue(call);
    try {
        session.service();
    } catch (const net::SessionEnded& e) {
        end(e);
    }
}

// The real host sees an empty queue and whatever it queues is this side's
// typing; the game's queue is put back as it was.
template <class F> void NetHost::withOwnQueue(F&& call) {
    // The game's queue is saved and emptied first, so the real host's keys land from index 0 and
    // `collect` can walk them by count. Without the restore, the agreed keys still waiting for the
    // game would be lost.
    auto keys = keyQueue.keys;
    int head = keyQueue.keyHead, count = keyQueue.keyCount;
    keyQueue.keyHead = 0;
    keyQueue.keyCount = 0;
    auto collect = [&] {
        for (int i = 0; i < keyQueue.keyCount; ++i)
            session.type(toNet(keyQueue.keys[static_cast<std::size_t>(i)]));
        keyQueue.keys = keys;
        keyQueue.keyHead = head;
        keyQueue.keyCount = count;
    };
    try {
        call();
    } catch (const ProgramExit&) {
        collect();
        // ProgramExit from the real host means this side is leaving. The other side is told once,
        // with step - 1 as the last sync point passed. A session that has already ended needs no
        // goodbye, so that exception is dropped.
        if (!ended) {
            ended = true;
            endMessage = "you left the match";
            endStatus = 0;
            try {
                session.finish(net::ByeReason::closed, step - 1);
            } catch (const net::SessionEnded&) {
            }
            std::cerr << "zaxball: " << endMessage << "\n";
        }
        throw;
    }
    collect();
}

// Registers are reached through port pairs: one port selects, the next takes the data. Writing 5
// to port 10 and 7 to port 11 stores 7 under {11, 5}. A later write to the same pair replaces the
// value but keeps its place in the order.
void PortShadow::write(std::uint16_t port, std::uint8_t value) {
    auto before = lastValue.find(static_cast<std::uint16_t>(port - 1));
    int selected = before == lastValue.end() ? -1 : before->second;
    auto [it, fresh] = ports.try_emplace({port, selected}, Last{writes, selected, value});
    if (fresh)
        ++writes;
    else
        it->second.value = value;
    lastValue[port] = value;
}

void PortShadow::replay(Host& to) {
    std::vector<std::pair<std::uint16_t, Last>> order;
    for (const auto& [key, last] : ports)
        order.emplace_back(key.first, last);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    // A value goes to the register it was meant for only if that register is selected again first.
    // In the example above, 5 goes to port 10, then 7 to port 11.
    for (const auto& [port, last] : order) {
        if (last.selected >= 0)
            to.portWrite(static_cast<std::uint16_t>(port - 1),
                         static_cast<std::uint8_t>(last.selected));
        to.portWrite(port, last.value);
    }
    ports.clear();
    lastValue.clear();
}

void NetHost::fastForward() {
    forwarding = true;
    forwardTime = inner.now();
}

// True while the game is still catching up. The first call after that sets the offset and replays
// the sound registers, so callers must ask before touching the real host.
bool NetHost::forward() {
    if (forwarding) {
        if (session.catchingUp()) return true;
        forwarding = false;
        // Keeps the game's clock from jumping: if it reached 90 s when the host's reads 12 s, the
        // offset is 78 and now() carries on from 90.
        offset = forwardTime - inner.now();
        shadow.replay(inner);
    }
    if (wentLive && !session.catchingUp()) {
        // Cleared before the call, so that `wentLive` cannot run a second time, even if it leads
        // back here.
        auto told = std::move(wentLive);
        wentLive = nullptr;
        told();
    }
    return false;
}

double NetHost::now() {
    last = Call::other;
    if (forward()) return forwardTime;
    return inner.now() + offset;
}

void NetHost::sleepUntil(double t) {
    last = Call::other;
    // Fast-forwarding, the network is looked at only at sync points: a
    // spectator has nothing to send, and every look costs (on the page,
    // calls out of the module).
    if (forward()) {
        forwardTime = std::max(forwardTime, t);
        return;
    }
    // In short turns, so that keys go out and the other side hears from
    // this one during a long wait.
    t -= offset;
    // Runs at least once, so the network is served even when `t` has already passed. A 16 ms wait
    // ends its turns no later than about 5, 10, 15 and 16 ms if each wakes on time.
    do {
        double until = std::min(t, inner.now() + serviceInterval);
        innerCall([&] { inner.sleepUntil(until); });
    } while (inner.now() < t);
}

void NetHost::idle() {
    // A second empty poll in a row without a look at the clock: the game
    // waits for a key within one key read, and each turn is a sync point.
    if (last == Call::idle && keyQueue.keyCount == 0) {
        syncPoint();
        // Agreed keys have arrived, so the game gets to read them without another idle turn of the
        // real host.
        if (keyQueue.keyCount > 0) return;
    }
    last = Call::idle;
    if (forward()) {
        // An empty poll costs a refresh, as in the window.
        forwardTime += net::syncPeriod;
        return;
    }
    innerCall([&] { inner.idle(); });
}

void NetHost::present() {
    last = Call::other;
    if (forward()) return;
    innerCall([&] { inner.present(); });
}

void NetHost::portWrite(std::uint16_t port, std::uint8_t value) {
    if (forward()) return shadow.write(port, value);
    inner.portWrite(port, value);
}

void NetHost::beforeKeyRead(long index) {
    last = Call::read;
    syncPoint();
    inner.beforeKeyRead(index);
}

void NetHost::keyTaken(long index, KeyPress key) {
    inner.keyTaken(index, key);
}

// Sets the final state before `ending` runs, then unwinds the game with ProgramExit. The caller's
// step counter stays as it was.
void NetHost::end(const net::SessionEnded& e) {
    ended = true;
    endMessage = e.message;
    endStatus = e.status;
    std::cerr << "zaxball: the match is over: " << e.message << "\n";
    if (ending) ending("The match is over: " + e.message);
    throw ProgramExit{e.status};
}

void NetHost::syncPoint() {
    if (ended) throw ProgramExit{endStatus};
    // Esc ends the match one sync point after it was delivered. Both sides receive it at the same
    // step, so they stop at the same place, and the game has had a chance to read the key.
    if (escapeGiven) {
        try {
            session.finish(net::ByeReason::escape, step - 1);
        } catch (const net::SessionEnded&) {
        }
        end({net::ByeReason::escape, true, escapeBy + " pressed Esc", 0});
    }
    std::vector<net::NetKey> keys;
    try {
        keys = session.sync(step, stateHash, [&](double waited) {
            // A spectator that has caught up goes live now, not when the
            // players' next keys come.
            forward();
            if (waiting) withOwnQueue([&] { waiting(waited); });
        });
    } catch (const net::SessionEnded& e) {
        end(e);
    }
    // The host's keys come first in `keys`, and this is how many there are. With 2 of them,
    // indexes 0 and 1 are player 1's and index 2 is player 2's.
    std::size_t hostKeys = session.lastTakeHostKeys();
    ++step;
    bool checkedMenu = false, atMenu = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        KeyPress k{keys[i].code, keys[i].scan};
        // The campaign is a game for one machine.
        if (k.code == campaignChoice[0]) {
            // Reading the screen is put off until a "1" turns up and done once per sync point; the
            // game does not run inside this loop, so the answer holds for the whole batch. Away
            // from the menu the key passes through.
            if (!checkedMenu) atMenu = mainMenuShowing(), checkedMenu = true;
            if (atMenu) continue;
        }
        if (k.code == escapeCode && !escapeGiven) {
            escapeGiven = true;
            escapeBy = i < hostKeys ? "player 1 (the host)" : "player 2 (the guest)";
        }
        pushKey(k);
    }
}

// Does nothing if the match has already ended, so runNetworked can call it after any run without
// sending a second goodbye.
void NetHost::finish() {
    if (ended) return;
    ended = true;
    try {
        session.finish(net::ByeReason::quit, step - 1);
    } catch (const net::SessionEnded&) {
    }
}

net::SessionConfig sessionConfig(const Options& options) {
    net::SessionConfig config;
    std::string version = versionText();
    while (!version.empty() && version.back() == '\n')
        version.pop_back();
    config.gameVersion = version;
    // Must come before gameFilesHash, which looks in the directories set here.
    useFileLocations(options);
    config.dataHash = gameFilesHash();
    config.fixedDelay = options.netDelay;
    bool first = options.netHost || options.createRoom;
    config.role = first ? net::Role::host : net::Role::guest;
    // Only the first player picks a seed. The other side learns it from the session, where
    // runNetworked reads it.
    if (first) config.seed = options.seed ? *options.seed : timeOfDaySeed();
    return config;
}

bool startSession(const net::SessionConfig& config, NetLink& link,
                  const std::function<void()>& pump) {
    std::string error;
    // Needs link.transport to be set already. The session stays in `link` even if the handshake
    // fails.
    link.session = std::make_unique<net::Session>(*link.transport, config);
    if (!link.session->handshake(net::peerTimeout, error, pump)) {
        std::cerr << "zaxball: no match: " << error << "\n";
        return false;
    }
    std::cerr << "zaxball: connected; you are "
              << (config.role == net::Role::host ? "player 1 (bottom paddle, A D S)"
                                                 : "player 2 (top paddle, the arrows)")
              << std::endl;
    return true;
}

std::optional<room::Code> roomCodeOf(const std::string& typed) {
    auto code = room::parseCode(typed);
    if (!code)
        std::cerr << "zaxball: '" << typed
                  << "' is not a room code (8 letters and digits, as K7QM-4XRT)\n";
    return code;
}

bool openRoomLink(const Options& options, std::unique_ptr<net::RoomTransport> room, NetLink& link,
                  const std::function<void()>& pump,
                  const std::function<void(const std::string&)>& shown) {
    std::string error;
    net::SessionConfig config = sessionConfig(options);
    if (!options.watchCode.empty()) {
        // A spectator: the keys of both players from the start of the match.
        auto code = roomCodeOf(options.watchCode);
        if (!code) return false;
        if (!room->enter(net::RoomRequest::watch, *code, 10.0, {}, pump, error)) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        link.watch = std::make_unique<net::Watch>(*room, config.dataHash);
        // Moving the unique_ptr changes the owner but not the address of the transport, so what
        // the watch was built on stays in place.
        link.transport = std::move(room);
        if (!link.watch->handshake(600.0, error, pump)) {
            std::cerr << "zaxball: cannot watch: " << error << "\n";
            return false;
        }
        std::cerr << "zaxball: watching room " << room::showCode(*code) << std::endl;
        return true;
    }
    // The room's creator is player 1.
    bool first = options.createRoom;
    // Left zeroed when creating a room, since there is no code to ask for; `told` receives the new
    // one.
    room::Code code{};
    if (!first) {
        auto parsed = roomCodeOf(options.roomCode);
        if (!parsed) return false;
        code = *parsed;
    }
    auto told = [&](const std::string& c) {
        std::cerr << "zaxball: room code " << c << "; waiting for the other player" << std::endl;
        if (shown) shown(c);
    };
    if (!room->enter(first ? net::RoomRequest::create : net::RoomRequest::join, code,
                     first ? options.netWait : 10.0, told, pump, error)) {
        std::cerr << "zaxball: " << error << "\n";
        return false;
    }
    link.transport = std::move(room);
    return startSession(config, link, pump);
}

// Returns the first free name, so with 0001 and 0002 taken the result is match-0003.demo. The
// empty file is left behind to hold the name. An empty string means the file could not be created
// or all 9999 numbers are used.
std::string matchDemoPath() {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "match-%04d.demo", n);
        std::string path = (gameDirectory() / name).string();
        // O_EXCL makes the check and the creation one step, so two programs started together
        // cannot get the same name.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return "";
        }
        ::close(fd);
        return path;
    }
    return "";
}

int runNetworked(Host& base, Options options, NetLink& link, bool realTime,
                 const std::function<void(NetHost&)>& setUp) {
    if (link.watch) {
        // The match's seed replaces whatever the options held; a spectator's game would otherwise
        // take a different course from the players'.
        options.seed = link.watch->seed();
        NetHost net(base, *link.watch);
        net.wentLive = [&] {
            std::cerr << "zaxball: live: caught up with the match at sync point "
                      << link.watch->caughtUpAt << " in " << link.watch->caughtUpSeconds << " s"
                      << std::endl;
        };
        if (setUp) setUp(net);
        int status = runGame(net, options, realTime);
        // A status from the game itself wins; the match's status is used only where the game
        // reported 0.
        if (net.endStatus != 0 && status == 0) status = net.endStatus;
        std::cerr << "zaxball: watched " << net.step << " sync points, caught up at "
                  << link.watch->caughtUpAt << " in " << link.watch->caughtUpSeconds << " s"
                  << std::endl;
        return status;
    }
    options.seed = link.session->seed();
    if (options.record.empty()) {
        options.record = matchDemoPath();
        if (!options.record.empty())
            std::cerr << "zaxball: recording the match in " << options.record << std::endl;
    }
    NetHost net(base, *link.session);
    if (setUp) setUp(net);
    int status = runGame(net, options, realTime);
    net.finish();
    if (net.endStatus != 0 && status == 0) status = net.endStatus;
    net::SessionStats s = link.session->stats();
    // Seconds become whole milliseconds, rounded: 0.0316 gives 31.6 + 0.5, cut to 32.
    std::cerr << "zaxball: match: " << s.syncs << " sync points, delay " << s.delay << ", waits "
              << s.waits << " (longer than a refresh: " << s.longWaits << "), round trip "
              << static_cast<int>(s.rtt * 1000 + 0.5) << " ms, sent " << s.transport.bytesSent
              << " bytes, received " << s.transport.bytesReceived << std::endl;
    return status;
}

} // namespace zax
