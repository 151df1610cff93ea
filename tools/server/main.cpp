// zaxball-server: rooms where two players meet by a code and the server
// relays their game messages, to each other and to spectators. Native
// programs reach it over UDP (ENet), pages over WebSocket (libwebsockets);
// both run in one poll loop on one thread, the loop libwebsockets owns,
// with ENet's socket adopted into it.
#include <enet/enet.h>
#include <libwebsockets.h>

#include <arpa/inet.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "rooms.h"

namespace {

using zax::server::ConnId;
namespace room = zax::room;
namespace srv = zax::server;

constexpr int defaultUdpPort = 7390;
constexpr int defaultWsPort = 7391;
constexpr const char* protocolName = "zaxball-room";

struct Options {
    std::string bind = "127.0.0.1";
    int udpPort = defaultUdpPort, wsPort = defaultWsPort;
    double statsSeconds = 0;
    std::string historyDir = "/var/tmp";
    srv::Limits limits;
};

// One connection as its transport sees it.
struct Endpoint {
    ENetPeer* peer = nullptr;                     // UDP
    lws* wsi = nullptr;                           // WebSocket
    std::deque<std::vector<unsigned char>> queue; // WebSocket frames, with LWS_PRE room
    std::size_t queued = 0;
    bool closing = false;
    std::vector<unsigned char> partial; // a WebSocket message arriving in fragments
};

struct Session {
    ConnId id;
};

struct Loop {
    srv::Server server;
    ENetHost* udp = nullptr;
    lws_context* ws = nullptr;
    lws_sorted_usec_list_t timer{};
    std::unordered_map<ConnId, Endpoint> endpoints;
    ConnId nextId = 1;
    double lastTick = 0, lastStats = 0, statsSeconds = 0;
    std::size_t sendQueueBytes = 0;
    // A relayed message goes to the other player and to every spectator:
    // one packet, counted by ENet, serves them all. It is only trusted
    // within one call into the rooms, since ENet frees packets when it runs;
    // one for each way of sending.
    ENetPacket* lastPacket[2] = {nullptr, nullptr};

    void forgetPackets() { lastPacket[0] = lastPacket[1] = nullptr; }
};

Loop* loop = nullptr;
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t statsRequested = 0;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ConnId newId(Loop& l) {
    while (l.endpoints.count(l.nextId) || l.nextId == 0)
        ++l.nextId;
    return l.nextId++;
}

void transportSend(ConnId id, std::span<const std::uint8_t> bytes, srv::Delivery delivery) {
    auto it = loop->endpoints.find(id);
    if (it == loop->endpoints.end() || it->second.closing) return;
    Endpoint& e = it->second;
    if (e.peer) {
        // A latest frame goes unsequenced: nobody acknowledges it, and the
        // lockstep repeats what was lost.
        bool latest = delivery == srv::Delivery::latest;
        ENetPacket*& shared = loop->lastPacket[latest];
        ENetPacket* p = shared;
        if (!p || p->dataLength != bytes.size() ||
            std::memcmp(p->data, bytes.data(), bytes.size()) != 0)
            p = enet_packet_create(bytes.data(), bytes.size(),
                                   latest ? ENET_PACKET_FLAG_UNSEQUENCED
                                          : ENET_PACKET_FLAG_RELIABLE);
        if (!p) return;
        if (enet_peer_send(e.peer, 0, p) < 0) {
            if (p->referenceCount == 0) enet_packet_destroy(p);
            return;
        }
        shared = p;
        return;
    }
    if (e.queued + bytes.size() > loop->sendQueueBytes) {
        // A page that does not take its messages: it goes, the room goes on.
        e.closing = true;
        srv::lost(loop->server, id, now());
        lws_callback_on_writable(e.wsi);
        return;
    }
    std::vector<unsigned char> frame(LWS_PRE + bytes.size());
    std::memcpy(frame.data() + LWS_PRE, bytes.data(), bytes.size());
    e.queued += bytes.size();
    e.queue.push_back(std::move(frame));
    lws_callback_on_writable(e.wsi);
}

void transportClose(ConnId id) {
    auto it = loop->endpoints.find(id);
    if (it == loop->endpoints.end()) return;
    Endpoint& e = it->second;
    e.closing = true;
    if (e.peer) {
        enet_peer_disconnect_later(e.peer, 0);
    } else {
        lws_callback_on_writable(e.wsi);
    }
}

std::string udpAddress(const ENetAddress& a) {
    char text[64] = "?";
    in_addr in{};
    in.s_addr = a.host;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

// ENet narrows the reliable data a peer may have in flight whenever its
// round trip grows, down to one datagram per round trip. Under load that
// backs the relay up, and each send then walks the whole waiting queue.
// A room's messages are small and paced by the game, so the window stays
// open (this is local: nothing on the wire changes).
void openWindow(ENetPeer* peer) {
    peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
    peer->packetThrottleLimit = ENET_PEER_PACKET_THROTTLE_SCALE;
    peer->packetThrottleDeceleration = 0;
}

void onUdpEvent(Loop& l, ENetEvent& ev) {
    l.forgetPackets();
    double t = now();
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        ConnId id = newId(l);
        Endpoint& e = l.endpoints[id];
        e.peer = ev.peer;
        ev.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        // The rooms time a connection's silence after reading all that
        // came; ENet, which checks before it reads, would after a stall
        // of this process drop peers whose packets wait in the socket.
        enet_peer_timeout(ev.peer, 0, 15000, 15000);
        openWindow(ev.peer);
        srv::accept(l.server, id, "udp:" + udpAddress(ev.peer->address), t);
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        auto id = static_cast<ConnId>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
        // The sender's way is kept: what it may lose, the relay may too.
        auto delivery = ev.packet->flags & ENET_PACKET_FLAG_RELIABLE ? srv::Delivery::reliable
                                                                     : srv::Delivery::latest;
        if (id) srv::receive(l.server, id, {ev.packet->data, ev.packet->dataLength}, t, delivery);
        enet_packet_destroy(ev.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
        auto id = static_cast<ConnId>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
        ev.peer->data = nullptr;
        if (id) {
            srv::lost(l.server, id, t);
            l.endpoints.erase(id);
        }
        break;
    }
    case ENET_EVENT_TYPE_NONE: break;
    }
}

// Everything that has arrived, then one flush. Given an event to fill,
// ENet stops reading at the first datagram that makes one, and its next
// call visits every peer again before reading on: with thousands of peers
// that walk cost more than the datagrams. Without one it reads a batch of
// datagrams per call and queues their events, which are taken after; what
// they relay goes out at the start of the next call, with the batch's
// acknowledgements, a datagram for each peer.
void serviceUdp(Loop& l) {
    constexpr int rounds = 64; // a bounded turn, so WebSocket and timers get theirs
    for (int round = 0; round < rounds; ++round) {
        enet_uint32 before = l.udp->totalReceivedPackets;
        if (enet_host_service(l.udp, nullptr, 0) < 0) break;
        srv::flushed(l.server, now());
        ENetEvent ev;
        while (enet_host_check_events(l.udp, &ev) > 0)
            onUdpEvent(l, ev);
        if (l.udp->totalReceivedPackets == before) break;
    }
    enet_host_flush(l.udp);
    srv::flushed(l.server, now());
}

void printStats(Loop& l) {
    // What ENet put on the wire and took from it, its headers and
    // acknowledgements included: the figures a relayed message costs.
    std::fprintf(stdout, "%s udp-in %u datagrams %u bytes udp-out %u datagrams %u bytes\n",
                 srv::statsLine(l.server).c_str(), l.udp->totalReceivedPackets,
                 l.udp->totalReceivedData, l.udp->totalSentPackets, l.udp->totalSentData);
    std::fflush(stdout);
}

void onTimer(lws_sorted_usec_list_t*) {
    Loop& l = *loop;
    serviceUdp(l);
    double t = now();
    if (t - l.lastTick >= 0.25) {
        l.forgetPackets();
        srv::tick(l.server, t);
        l.lastTick = t;
        enet_host_flush(l.udp);
    }
    if (statsRequested || (l.statsSeconds > 0 && t - l.lastStats >= l.statsSeconds)) {
        statsRequested = 0;
        l.lastStats = t;
        printStats(l);
    }
    // ENet resends and pings by its own timers, so it is serviced often
    // while anyone is connected.
    lws_usec_t next = l.udp->connectedPeers ? 5 * LWS_US_PER_MS : 100 * LWS_US_PER_MS;
    lws_sul_schedule(l.ws, 0, &l.timer, onTimer, next);
}

int onUdpSocket(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    if (reason == LWS_CALLBACK_RAW_RX_FILE) {
        serviceUdp(*loop);
        return 0;
    }
    return lws_callback_http_dummy(wsi, reason, user, in, len);
}

int onWebSocket(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    Loop& l = *loop;
    l.forgetPackets();
    auto* session = static_cast<Session*>(user);
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED: {
        session->id = newId(l);
        Endpoint& e = l.endpoints[session->id];
        e.wsi = wsi;
        char address[128] = "?";
        lws_get_peer_simple(wsi, address, sizeof address);
        srv::accept(l.server, session->id, std::string("ws:") + address, now());
        return 0;
    }
    case LWS_CALLBACK_RECEIVE: {
        auto it = l.endpoints.find(session->id);
        if (it == l.endpoints.end() || it->second.closing) return 0;
        Endpoint& e = it->second;
        auto bytes = static_cast<const unsigned char*>(in);
        if (e.partial.size() + len > room::clientFrameLimit) {
            srv::refuseAndClose(l.server, session->id, room::Refusal::tooBig, now());
            return 0;
        }
        e.partial.insert(e.partial.end(), bytes, bytes + len);
        if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) > 0) return 0;
        std::vector<unsigned char> frame;
        frame.swap(e.partial);
        srv::receive(l.server, session->id, frame, now());
        enet_host_flush(l.udp);
        srv::flushed(l.server, now());
        return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
        auto it = l.endpoints.find(session->id);
        if (it == l.endpoints.end()) return -1;
        Endpoint& e = it->second;
        if (!e.queue.empty()) {
            auto& f = e.queue.front();
            std::size_t n = f.size() - LWS_PRE;
            if (lws_write(wsi, f.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n))
                return -1;
            e.queued -= n;
            e.queue.pop_front();
        }
        if (!e.queue.empty()) {
            lws_callback_on_writable(wsi);
            return 0;
        }
        if (e.closing) {
            lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
            return -1;
        }
        return 0;
    }
    case LWS_CALLBACK_CLOSED: {
        srv::lost(l.server, session->id, now());
        l.endpoints.erase(session->id);
        enet_host_flush(l.udp);
        return 0;
    }
    default: break;
    }
    return lws_callback_http_dummy(wsi, reason, user, in, len);
}

const lws_protocols protocols[] = {
    {protocolName, onWebSocket, sizeof(Session), room::clientFrameLimit, 0, nullptr,
     room::serverFrameLimit},
    {"zaxball-udp", onUdpSocket, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void onSignal(int sig) {
    if (sig == SIGUSR1) {
        statsRequested = 1;
    } else {
        stopRequested = 1;
    }
    if (loop && loop->ws) lws_cancel_service(loop->ws);
}

void usage(std::FILE* to) {
    std::fputs("usage: zaxball-server [--bind ADDRESS] [--udp-port N] [--ws-port N]\n"
               "                      [--stats [SECONDS]] [--keep-demos DIR] [--history-dir DIR]\n"
               "                      [--max-rooms N] [--max-connections N]\n"
               "                      [--rooms-per-address N] [--connections-per-address N]\n"
               "                      [--spectators N] [--rate N] [--idle SECONDS]\n"
               "                      [--hello SECONDS]\n"
               "                      [--help] [--version]\n",
               to);
}

bool number(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno || end == text || *end || v < low || v > high) return false;
    out = v;
    return true;
}

int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](double low, double high, double& out) {
            if (i + 1 >= argc || !number(argv[i + 1], low, high, out)) {
                std::fprintf(stderr, "zaxball-server: %s needs a number from %g to %g\n", a.c_str(),
                             low, high);
                return false;
            }
            ++i;
            return true;
        };
        double v = 0;
        if (a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("zaxball-server %s, room protocol %d\n", ZAX_VERSION, room::framingVersion);
            return 0;
        } else if (a == "--bind" && i + 1 < argc) {
            o.bind = argv[++i];
        } else if (a == "--keep-demos" && i + 1 < argc) {
            o.limits.demoDir = argv[++i];
        } else if (a == "--history-dir" && i + 1 < argc) {
            o.historyDir = argv[++i];
        } else if (a == "--udp-port" || a == "--ws-port") {
            if (!value(0, 65535, v)) return 2;
            (a == "--udp-port" ? o.udpPort : o.wsPort) = static_cast<int>(v);
        } else if (a == "--stats") {
            o.statsSeconds = 10;
            if (i + 1 < argc && number(argv[i + 1], 0.1, 86400, v)) o.statsSeconds = v, ++i;
        } else if (a == "--max-rooms") {
            if (!value(1, 1e6, v)) return 2;
            o.limits.rooms = static_cast<std::size_t>(v);
        } else if (a == "--max-connections") {
            // ENet's protocol numbers its peers in 12 bits.
            if (!value(1, 4095, v)) return 2;
            o.limits.connections = static_cast<std::size_t>(v);
        } else if (a == "--rooms-per-address") {
            if (!value(1, 1e6, v)) return 2;
            o.limits.roomsPerAddress = static_cast<int>(v);
        } else if (a == "--connections-per-address") {
            if (!value(1, 1e6, v)) return 2;
            o.limits.connectionsPerAddress = static_cast<int>(v);
        } else if (a == "--spectators") {
            if (!value(0, 1e4, v)) return 2;
            o.limits.spectatorsPerRoom = static_cast<int>(v);
        } else if (a == "--rate") {
            if (!value(1, 1e5, v)) return 2;
            o.limits.messagesPerSecond = v;
            o.limits.messageBurst = 2 * v;
        } else if (a == "--idle") {
            if (!value(1, 86400, v)) return 2;
            o.limits.idleSeconds = v;
        } else if (a == "--hello") {
            if (!value(1, 86400, v)) return 2;
            o.limits.helloSeconds = v;
        } else {
            std::fprintf(stderr, "zaxball-server: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (int rc = parse(argc, argv, o); rc >= 0) return rc;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    lws_set_log_level(LLL_ERR, nullptr);
    if (enet_initialize() != 0) {
        std::fprintf(stderr, "zaxball-server: ENet did not start\n");
        return 1;
    }
    static Loop l;
    loop = &l;
    l.server.limits = o.limits;
    l.server.send = transportSend;
    l.server.close = transportClose;
    l.statsSeconds = o.statsSeconds;
    l.sendQueueBytes = o.limits.sendQueueBytes;
    l.server.historyFile = srv::openHistoryFile(o.historyDir);
    if (l.server.historyFile < 0)
        std::fprintf(stderr, "zaxball-server: no history file in %s (%s); keeping it in memory\n",
                     o.historyDir.c_str(), std::strerror(errno));

    ENetAddress address{};
    if (enet_address_set_host_ip(&address, o.bind.c_str()) != 0) {
        std::fprintf(stderr, "zaxball-server: %s is not an IPv4 address\n", o.bind.c_str());
        return 2;
    }
    address.port = static_cast<enet_uint16>(o.udpPort);
    l.udp = enet_host_create(
        &address, o.limits.connections < 4095 ? o.limits.connections + 16 : 4095, 1, 0, 0);
    if (!l.udp) {
        std::fprintf(stderr, "zaxball-server: cannot listen on UDP %s:%d\n", o.bind.c_str(),
                     o.udpPort);
        return 1;
    }
    // Datagrams wait in the socket while the loop is busy elsewhere; with
    // thousands of players a few milliseconds fill ENet's default buffers,
    // and a dropped datagram costs a resend after a round trip or more.
    enet_socket_set_option(l.udp->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(l.udp->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    ENetAddress bound{};
    enet_socket_get_address(l.udp->socket, &bound);

    lws_context_creation_info info{};
    info.port = o.wsPort;
    info.iface = o.bind.c_str();
    info.protocols = protocols;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6 * (o.bind.find(':') == std::string::npos);
    // An upgrade that does not arrive in time, and sockets that go quiet,
    // are closed by the library.
    info.timeout_secs = 10;
    info.ka_time = 0;
    l.ws = lws_create_context(&info);
    if (!l.ws) {
        std::fprintf(stderr, "zaxball-server: cannot listen for WebSocket on %s:%d\n",
                     o.bind.c_str(), o.wsPort);
        return 1;
    }
    lws_vhost* vhost = lws_get_vhost_by_name(l.ws, "default");
    int wsPort = vhost ? lws_get_vhost_listen_port(vhost) : o.wsPort;
    lws_sock_file_fd_type fd;
    fd.filefd = static_cast<lws_filefd_type>(l.udp->socket);
    if (!vhost ||
        !lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_RAW_FILE_DESC, fd, "zaxball-udp", nullptr)) {
        std::fprintf(stderr, "zaxball-server: cannot watch the UDP socket\n");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("listening udp %s:%u ws %s:%d\n", o.bind.c_str(), bound.port, o.bind.c_str(),
                wsPort);
    l.lastTick = l.lastStats = now();
    lws_sul_schedule(l.ws, 0, &l.timer, onTimer, 5 * LWS_US_PER_MS);
    while (!stopRequested) {
        if (lws_service(l.ws, 0) < 0) break;
        if (statsRequested) {
            statsRequested = 0;
            printStats(l);
        }
    }
    l.forgetPackets();
    srv::stop(l.server, now());
    // What is queued goes out: a bounded number of rounds.
    for (int round = 0; round < 50 && (l.udp->connectedPeers || !l.endpoints.empty()); ++round) {
        ENetEvent ev;
        enet_host_service(l.udp, &ev, 10);
        lws_cancel_service(l.ws);
        lws_service(l.ws, 0);
    }
    printStats(l);
    lws_sul_cancel(&l.timer);
    lws_context_destroy(l.ws);
    enet_host_destroy(l.udp);
    enet_deinitialize();
    return 0;
}
