// zaxball-server-load: the room server on one core under many rooms, on
// loopback. It starts the server pinned to one processor, fills it with
// rooms whose two players send what the game sends through the server: a
// keys message per sync point at the game's rate (latest, unsequenced), a
// state hash a second (reliable) and the lockstep's pings and pongs (latest),
// sends spectators into some of them half-way through (they get the
// history, then follow live), and reports the server's processor time and
// resident memory per room and the relay latency. It stops by itself.
//
//   zaxball-server-load --server PATH [--rooms N] [--watched N]
//                       [--spectators N] [--seconds S] [--rate HZ] [--threads N]
//                       [--pin 1]   (the server on the last processor, the clients on the rest)
//                       [--realtime 1] (the server and clients under SCHED_FIFO, where permitted)
//                       [--spin 1] (the clients never sleep: on loopback the server's
//                                   sends wake them, which no network card would charge it)
#include <enet/enet.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/room_protocol.h"

namespace {

namespace room = zax::room;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string server;
    int rooms = 1000, watched = 50, spectators = 10, threads = 4;
    double seconds = 60, rate = 70;
    bool pin = false, realtime = false, spin = false;
};

double now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A relayed message: its number, the sender's seat and its send time in
// microseconds on this process's clock, in the size of the message it
// stands for: keys at a sync point with no key typed, a state hash, and
// a ping or pong (too short to carry the time).
constexpr std::size_t stampAt = 5, stampEnd = 13;
constexpr std::size_t keysSize = 17, hashSize = 13, pingSize = 9;
constexpr double latestInterval = 0.006;
// Besides the keys, a player sends a state hash every 70 sync points and
// pings and answers the other's twice a second: five a second, each one
// alone in its datagram as the game's transport sends it.
constexpr double extrasPerSecond = 5;

struct Client {
    ENetPeer* peer = nullptr;
    int room = 0, seat = 0; // seat 0, 1; 2 for a spectator
    bool started = false, live = false, refused = false;
    std::uint32_t next = 0;
    double nextSend = 0, nextPing = 0, liveAt = 0, nextExtra = 0;
    int extra = 0;
};

struct Worker {
    ENetHost* host = nullptr;
    int firstRoom = 0, rooms = 0;
    std::vector<Client> clients;
    std::vector<room::Code> codes;
    std::vector<bool> haveCode;
    std::vector<float> latencyUs, spectatorUs; // to players, to spectators
    std::uint64_t sentCount = 0, relayedCount = 0, historyFrames = 0, refusals = 0, disconnects = 0;
    std::uint64_t toPlayers = 0; // relayed frames the players received
    double spectatorsLiveAt = 0;
    int spectatorsLive = 0;
};

std::atomic<bool> measuring{false}, stopping{false}, watchersGo{false};

void sendFrame(ENetPeer* p, const std::vector<std::uint8_t>& f,
               enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE) {
    ENetPacket* packet = enet_packet_create(f.data(), f.size(), flags);
    if (packet && enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
}

void sendStamped(Client& c, std::size_t size, enet_uint32 flags) {
    std::uint8_t blob[keysSize] = {};
    for (int k = 0; k < 4; ++k)
        blob[k] = static_cast<std::uint8_t>(c.next >> (8 * k));
    blob[4] = static_cast<std::uint8_t>(c.seat);
    auto us = static_cast<std::uint64_t>(now() * 1e6);
    for (std::size_t k = stampAt; k < stampEnd && k < size; ++k)
        blob[k] = static_cast<std::uint8_t>(us >> (8 * (k - stampAt)));
    sendFrame(c.peer, room::encodeGame({blob, size}), flags);
    ++c.next;
}

ENetPeer* connectTo(ENetHost* h, int port, std::size_t index) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    ENetPeer* p = enet_host_connect(h, &a, 1, 0);
    if (p) p->data = reinterpret_cast<void*>(index + 1);
    return p;
}

void run(Worker& w, const Options& o, int port, int spectatorsHere) {
    if (o.realtime) {
        // The clients' delays are counted in the latency: on a shared
        // machine they too keep their turns. Each sleeps in every loop.
        sched_param sp{};
        sp.sched_priority = 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    }
    std::size_t players = static_cast<std::size_t>(w.rooms) * 2;
    w.clients.resize(players + static_cast<std::size_t>(spectatorsHere));
    w.codes.resize(static_cast<std::size_t>(w.rooms));
    w.haveCode.assign(static_cast<std::size_t>(w.rooms), false);
    for (std::size_t i = 0; i < players; ++i) {
        w.clients[i].room = static_cast<int>(i / 2);
        w.clients[i].seat = static_cast<int>(i % 2);
    }
    for (int i = 0; i < spectatorsHere; ++i) {
        Client& c = w.clients[players + static_cast<std::size_t>(i)];
        c.seat = 2;
        c.room = i / o.spectators; // the first rooms of this worker are watched
    }
    // The creators first; each joiner when its room has a code.
    for (std::size_t i = 0; i < players; i += 2)
        w.clients[i].peer = connectTo(w.host, port, i);
    int watchersSent = 0;
    double watchersFrom = 0;
    // A worker's spectators arrive over 5 s.
    double spectatorSpacing = spectatorsHere > 0 ? 5.0 / spectatorsHere : 1;
    double interval = 1 / o.rate;
    auto onEvent = [&](ENetEvent& ev) {
        auto index = reinterpret_cast<std::uintptr_t>(ev.peer->data);
        Client* c = index ? &w.clients[index - 1] : nullptr;
        double t = now();
        if (ev.type == ENET_EVENT_TYPE_CONNECT && c) {
            // As the server does: the window of data in flight stays open.
            ev.peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
            ev.peer->packetThrottleLimit = ENET_PEER_PACKET_THROTTLE_SCALE;
            ev.peer->packetThrottleDeceleration = 0;
            auto r = static_cast<std::size_t>(c->room);
            if (c->seat == 0) sendFrame(c->peer, room::encodeCreate());
            if (c->seat == 1) sendFrame(c->peer, room::encodeJoin(w.codes[r]));
            if (c->seat == 2) sendFrame(c->peer, room::encodeWatch(w.codes[r]));
            c->nextPing = t + 0.5;
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE && c) {
            std::span<const std::uint8_t> bytes(ev.packet->data, ev.packet->dataLength);
            auto d = room::decodeFrame(bytes, room::serverFrameLimit);
            auto r = static_cast<std::size_t>(c->room);
            switch (d.frame.type) {
            case room::FrameType::created:
                w.codes[r] = d.frame.code;
                w.haveCode[r] = true;
                w.clients[index].peer = connectTo(w.host, port, index);
                break;
            case room::FrameType::start:
                c->started = true;
                c->nextSend = t;
                c->nextExtra = t + interval / 2;
                break;
            case room::FrameType::history: ++w.historyFrames; break;
            case room::FrameType::live:
                c->live = true;
                c->liveAt = t;
                ++w.spectatorsLive;
                w.spectatorsLiveAt = t;
                break;
            case room::FrameType::relayed: {
                ++w.relayedCount;
                if (c->seat < 2) ++w.toPlayers;
                auto blob = d.frame.payload;
                // A spectator's first second live is its catching up.
                if (blob.size() < stampEnd || !measuring) break;
                if (c->seat == 2 && (!c->live || t - c->liveAt < 1)) break;
                std::uint64_t us = 0;
                for (std::size_t k = stampAt; k < stampEnd; ++k)
                    us |= static_cast<std::uint64_t>(blob[k]) << (8 * (k - stampAt));
                double at = static_cast<double>(us) * 1e-6;
                if (at > 0 && at <= t)
                    (c->seat == 2 ? w.spectatorUs : w.latencyUs)
                        .push_back(static_cast<float>((t - at) * 1e6));
                break;
            }
            case room::FrameType::refused:
                c->refused = true;
                ++w.refusals;
                if (w.refusals <= 5)
                    std::fprintf(stderr, "refused: %.*s\n", static_cast<int>(d.frame.text.size()),
                                 d.frame.text.data());
                break;
            default: break;
            }
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT && c) {
            if (!stopping) ++w.disconnects;
            c->peer = nullptr;
        }
    };
    while (!stopping) {
        // Wait for datagrams or the next send; then read in batches: given
        // no event to fill, ENet reads many datagrams per call instead of
        // walking every peer once per event (as the server does).
        pollfd pf{static_cast<int>(w.host->socket), POLLIN, 0};
        poll(&pf, 1, o.spin ? 0 : 1);
        for (int round = 0; round < 64; ++round) {
            enet_uint32 before = w.host->totalReceivedPackets;
            enet_host_service(w.host, nullptr, 0);
            ENetEvent ev;
            while (enet_host_check_events(w.host, &ev) > 0)
                onEvent(ev);
            if (w.host->totalReceivedPackets - before < 256) break;
        }
        // Spectators come one by one over a few seconds, as they would,
        // rather than all in one instant.
        if (watchersGo && watchersSent < spectatorsHere) {
            if (watchersFrom == 0) watchersFrom = now();
            auto due = static_cast<int>((now() - watchersFrom) / spectatorSpacing) + 1;
            for (; watchersSent < std::min(due, spectatorsHere); ++watchersSent) {
                std::size_t k = players + static_cast<std::size_t>(watchersSent);
                if (w.haveCode[static_cast<std::size_t>(w.clients[k].room)])
                    w.clients[k].peer = connectTo(w.host, port, k);
            }
        }
        double t = now();
        for (std::size_t k = 0; k < w.clients.size(); ++k) {
            Client& c = w.clients[k];
            if (!c.peer || c.refused) continue;
            if (c.seat < 2 && c.started) {
                // Keys at the game's rate, carrying their send time for
                // the receiver.
                if (c.nextSend <= t) {
                    sendStamped(c, keysSize, ENET_PACKET_FLAG_UNSEQUENCED);
                    ++w.sentCount;
                    // Behind, a player sends only its newest keys, and
                    // never sooner than its transport allows.
                    c.nextSend = std::max(c.nextSend + interval, t + latestInterval);
                }
                // Between two sync points, as the lockstep's timers fall.
                if (c.nextExtra <= t) {
                    int kind = c.extra++ % 5;
                    if (kind == 0)
                        sendStamped(c, hashSize, ENET_PACKET_FLAG_RELIABLE);
                    else
                        sendStamped(c, pingSize, ENET_PACKET_FLAG_UNSEQUENCED);
                    ++w.sentCount;
                    c.nextExtra = std::max(c.nextExtra + 1 / extrasPerSecond, t + latestInterval);
                }
            } else if (c.nextPing > 0 && c.nextPing <= t) {
                sendFrame(c.peer, room::encodePing());
                c.nextPing = t + 5;
            }
        }
        enet_host_flush(w.host);
    }
}

struct Proc {
    double cpuSeconds = 0;
    long rssKb = 0;
};

Proc readProc(pid_t pid) {
    Proc p;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    auto close = s.rfind(')');
    if (close != std::string::npos) {
        std::istringstream in(s.substr(close + 2));
        std::string f;
        std::vector<std::string> fields;
        while (in >> f)
            fields.push_back(f);
        if (fields.size() > 13)
            p.cpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) /
                           static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) p.rssKb = std::atol(line.c_str() + 6);
    return p;
}

// Datagrams sent over UDP by every program here; on loopback each has
// the server at one end while the test runs, unless others use UDP too.
unsigned long long udpDatagramsSent() {
    std::ifstream snmp("/proc/net/snmp");
    std::string line;
    bool header = false;
    std::vector<std::string> names;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp:", 0) != 0) continue;
        std::istringstream in(line.substr(4));
        std::vector<std::string> fields;
        std::string f;
        while (in >> f)
            fields.push_back(f);
        if (!header) {
            names = fields;
            header = true;
            continue;
        }
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
            if (names[i] == "OutDatagrams") return std::stoull(fields[i]);
    }
    return 0;
}

double quantile(std::vector<float>& v, double q) {
    if (v.empty()) return 0;
    auto n = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(n), v.end());
    return v[n];
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        double v = std::atof(argv[i + 1]);
        if (a == "--server")
            o.server = argv[i + 1];
        else if (a == "--rooms")
            o.rooms = std::clamp(static_cast<int>(v), 1, 1500);
        else if (a == "--watched")
            o.watched = std::max(0, static_cast<int>(v));
        else if (a == "--spectators")
            o.spectators = std::clamp(static_cast<int>(v), 1, 16);
        else if (a == "--seconds")
            o.seconds = std::clamp(v, 1.0, 600.0);
        else if (a == "--rate")
            o.rate = std::clamp(v, 1.0, 1000.0);
        else if (a == "--threads")
            o.threads = std::clamp(static_cast<int>(v), 1, 16);
        else if (a == "--pin")
            o.pin = v != 0;
        else if (a == "--realtime")
            o.realtime = v != 0;
        else if (a == "--spin")
            o.spin = v != 0;
        else {
            std::fprintf(stderr, "zaxball-server-load: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (o.server.empty()) {
        std::fprintf(stderr, "usage: zaxball-server-load --server PATH [--rooms N] [--watched N]"
                             " [--spectators N] [--seconds S] [--rate HZ] [--threads N]\n");
        return 2;
    }
    o.watched = std::min(o.watched, o.rooms);
    int peers = 2 * o.rooms + o.watched * o.spectators;
    if (peers > 4000) {
        std::fprintf(stderr, "zaxball-server-load: %d connections is more than ENet numbers\n",
                     peers);
        return 2;
    }
    // The server on the last processor we may use, the clients on the rest.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int serverCpu = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) serverCpu = c;
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        if (o.pin) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(serverCpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        if (o.realtime) {
            // On a shared machine the server's core is not its own: a
            // real-time policy keeps other programs from taking turns on
            // it, so the figures are the server's. Bounded by the run.
            sched_param sp{};
            sp.sched_priority = 1;
            if (sched_setscheduler(0, SCHED_FIFO, &sp) != 0)
                std::fprintf(stderr,
                             "zaxball-server-load: no real-time policy; measuring without\n");
        }
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::string conns = std::to_string(std::min(4095, peers + 64));
        execl(o.server.c_str(), o.server.c_str(), "--udp-port", "0", "--ws-port", "0",
              "--max-connections", conns.c_str(), "--max-rooms", "100000", "--rooms-per-address",
              "100000", "--connections-per-address", "100000", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (o.pin && CPU_COUNT(&allowed) > 1) {
        CPU_CLR(serverCpu, &allowed);
        sched_setaffinity(0, sizeof allowed, &allowed);
    }
    FILE* out = fdopen(fds[0], "r");
    char line[512] = "";
    pollfd pf{fds[0], POLLIN, 0};
    if (poll(&pf, 1, 20000) <= 0 || !std::fgets(line, sizeof line, out)) {
        std::fprintf(stderr, "zaxball-server-load: the server did not start\n");
        kill(pid, SIGKILL);
        return 1;
    }
    const char* colon = std::strchr(std::strstr(line, "udp "), ':');
    int port = std::atoi(colon + 1);
    Proc idle = readProc(pid);
    enet_initialize();

    std::vector<Worker> workers(static_cast<std::size_t>(o.threads));
    int per = (o.rooms + o.threads - 1) / o.threads, assigned = 0, watchedLeft = o.watched;
    std::vector<int> spectatorsOf(workers.size());
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& w = workers[i];
        w.firstRoom = assigned;
        w.rooms = std::min(per, o.rooms - assigned);
        assigned += w.rooms;
        int watchedHere = std::min(watchedLeft, (o.watched + o.threads - 1) / o.threads);
        watchedHere = std::min(watchedHere, w.rooms);
        watchedLeft -= watchedHere;
        spectatorsOf[i] = watchedHere * o.spectators;
        w.host = enet_host_create(nullptr, static_cast<std::size_t>(2 * w.rooms + spectatorsOf[i]),
                                  1, 0, 0);
        if (!w.host) {
            std::fprintf(stderr, "zaxball-server-load: no ENet host\n");
            kill(pid, SIGKILL);
            return 1;
        }
        enet_socket_set_option(w.host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
        enet_socket_set_option(w.host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers.size(); ++i)
        threads.emplace_back(run, std::ref(workers[i]), std::cref(o), port, spectatorsOf[i]);

    // Rooms fill, play settles, then the measured stretch; the spectators
    // come half-way through it.
    double t0 = now();
    double warm = 5;
    while (now() - t0 < warm)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    measuring = true;
    Proc start = readProc(pid);
    unsigned long long datagrams0 = udpDatagramsSent();
    double m0 = now();
    while (now() - m0 < o.seconds) {
        if (!watchersGo && now() - m0 >= o.seconds / 2) watchersGo = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Proc end = readProc(pid);
    unsigned long long datagrams1 = udpDatagramsSent();
    double m1 = now();
    measuring = false;
    kill(pid, SIGUSR1);
    std::string stats;
    for (int tries = 0; tries < 100 && stats.empty(); ++tries) {
        if (poll(&pf, 1, 100) > 0 && std::fgets(line, sizeof line, out) &&
            std::strncmp(line, "stats", 5) == 0)
            stats = line;
    }
    stopping = true;
    for (auto& t : threads)
        t.join();
    kill(pid, SIGTERM);
    int raw = 0;
    for (int i = 0; i < 200 && waitpid(pid, &raw, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &raw, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }

    std::vector<float> lat, watching;
    std::uint64_t sent = 0, relayed = 0, history = 0, refusals = 0, disconnects = 0, toPlayers = 0;
    int live = 0;
    double lastLive = 0;
    for (auto& w : workers) {
        lat.insert(lat.end(), w.latencyUs.begin(), w.latencyUs.end());
        watching.insert(watching.end(), w.spectatorUs.begin(), w.spectatorUs.end());
        sent += w.sentCount;
        relayed += w.relayedCount;
        toPlayers += w.toPlayers;
        history += w.historyFrames;
        refusals += w.refusals;
        disconnects += w.disconnects;
        live += w.spectatorsLive;
        lastLive = std::max(lastLive, w.spectatorsLiveAt);
        enet_host_destroy(w.host);
    }
    double span = m1 - m0;
    double cpu = (end.cpuSeconds - start.cpuSeconds) / span;
    std::printf("rooms %d, spectators %d on %d rooms, %.0f s measured, %.0f messages/s per "
                "player, server %s %d\n",
                o.rooms, o.watched * o.spectators, o.watched, span, o.rate + extrasPerSecond,
                o.pin ? "pinned to processor" : "one thread, processors",
                o.pin ? serverCpu : CPU_COUNT(&allowed));
    std::printf("server processor: %.1f %% of one core (%.3f %% per room)\n", 100 * cpu,
                100 * cpu / o.rooms);
    double datagrams = static_cast<double>(datagrams1 - datagrams0) / span;
    std::printf("datagrams on loopback: %.0f a second, %.2f us of server processor each\n",
                datagrams, datagrams > 0 ? cpu * 1e6 / datagrams : 0.0);
    std::printf("server memory: %ld KB resident idle, %ld KB loaded, %.1f KB per room\n",
                idle.rssKb, end.rssKb, static_cast<double>(end.rssKb - idle.rssKb) / o.rooms);
    std::printf("messages: %llu sent, %llu reached the other player, %llu relayed received, "
                "%llu history chunks, %d of %d spectators live, %llu refusals, %llu disconnects\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(toPlayers),
                static_cast<unsigned long long>(relayed), static_cast<unsigned long long>(history),
                live, o.watched * o.spectators, static_cast<unsigned long long>(refusals),
                static_cast<unsigned long long>(disconnects));
    std::printf("latency, player to player: median %.0f us, p99 %.0f us, max %.0f us (%zu "
                "samples)\n",
                quantile(lat, 0.5), quantile(lat, 0.99), quantile(lat, 1.0), lat.size());
    std::printf("latency, player to spectator: median %.0f us, p99 %.0f us, max %.0f us (%zu "
                "samples)\n",
                quantile(watching, 0.5), quantile(watching, 0.99), quantile(watching, 1.0),
                watching.size());
    std::printf("server %s", stats.empty() ? "stats: none\n" : stats.c_str());
    (void)lastLive;
    return refusals == 0 && disconnects == 0 && live == o.watched * o.spectators ? 0 : 1;
}
