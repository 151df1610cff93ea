/*
 * Carries whole messages between this program and one other player over ENet. listen or connect
 * builds a State around an ENet host, and waitConnected then runs the handshake. Network events
 * are handled only in State::service, which waitConnected, receive and close call in turns; it
 * records them in the shared peer, gone and queue, which the other methods read. Once gone is set
 * no new peer is accepted, so one object serves one connection.
 */
#include "net/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <deque>

#include "net/protocol.h"

namespace zax::net {

namespace {

// Both numbers must stay below the channel count of 2 that listen and connect pass to ENet.
constexpr enet_uint8 reliableChannel = 0, latestChannel = 1;
// Only a backstop: the session times the other side's silence itself.
// ENet checks its timeouts before it reads what arrived, so after this
// process got no CPU for a while it would blame a peer whose packets sit
// unread in the socket.
constexpr enet_uint32 timeoutMs = 15000;
constexpr std::size_t queueLimit = 1024; // packets read but not yet taken

// The static runs enet_initialize on the first call only and keeps its result, so a failed start
// is not tried again.
bool enetReady() {
    static const bool ready = enet_initialize() == 0;
    return ready;
}

// A steady clock, so that setting the system time cannot stretch or cut a wait. Its zero point is
// arbitrary: only differences mean anything.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Owns host; peer points into that host's own storage and must not be used after the host is
// destroyed. Destroying the host does not tell the other side, which is what close is for.
struct EnetTransport::State {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool listening = false;
    // Set by a disconnect or by close and never cleared. It tells a connection that is over from
    // one that has not begun, as peer is null in both.
    bool gone = false;
    std::deque<std::vector<std::uint8_t>> queue;

    ~State() {
        if (host) enet_host_destroy(host);
    }

    // One turn of ENet's service; false when nothing happened.
    bool service(enet_uint32 ms) {
        ENetEvent event;
        int r = enet_host_service(host, &event, ms);
        // Zero means nothing came within ms, a negative result that ENet failed; callers see both
        // as silence.
        if (r <= 0) return false;
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (!peer && !gone) {
                peer = event.peer;
                // With the minimum equal to the maximum, the limit of 32 has no say: ENet gives up
                // once a reliable packet has gone unacknowledged for 15 seconds.
                enet_peer_timeout(peer, 32, timeoutMs, timeoutMs);
                // The lockstep keeps the line busy; ENet's own pings need not.
                enet_peer_ping_interval(peer, 1000);
            } else if (event.peer != peer) {
                // One guest only: the next is told so and let go.
                std::vector<std::uint8_t> bye = encode(Bye{ByeReason::busy, 0});
                ENetPacket* p =
                    enet_packet_create(bye.data(), bye.size(), ENET_PACKET_FLAG_RELIABLE);
                enet_peer_send(event.peer, reliableChannel, p);
                // The "later" form lets the queued bye go out first; an immediate disconnect would
                // discard it.
                enet_peer_disconnect_later(event.peer, 0);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // Packets from a guest being turned away, and those beyond the queue's limit, are
            // dropped here. The bytes are copied, so the packet can be destroyed either way.
            if (event.peer == peer && queue.size() < queueLimit &&
                event.packet->dataLength <= maxMessageSize)
                queue.emplace_back(event.packet->data,
                                   event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            // A turned-away guest's disconnect arrives here too and must not end the match with
            // the real one.
            if (event.peer == peer) {
                peer = nullptr;
                gone = true;
            }
            break;
        case ENET_EVENT_TYPE_NONE: break;
        }
        return true;
    }
};

// Splits at the only colon: "box:7000" gives host box and port 7000, ":7000" an empty host, and
// "box" keeps the default port. Names are not looked up here. On failure out.host is left empty.
bool parseEndpoint(const std::string& text, Endpoint& out, std::string& error) {
    out = Endpoint{};
    if (text.find('[') != std::string::npos || std::count(text.begin(), text.end(), ':') > 1) {
        error = "'" + text + "' is an IPv6 address; this build's ENet speaks IPv4 only";
        return false;
    }
    std::string host = text, port;
    if (auto colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        unsigned value = 0;
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character that is no digit, so "80x" is caught by
        // comparing p with the end, and "70000" by the range.
        if (ec != std::errc() || p != port.data() + port.size() || port.empty() || value < 1 ||
            value > 65535) {
            error = "'" + port + "' is not a port (1 to 65535)";
            return false;
        }
        out.port = static_cast<std::uint16_t>(value);
    }
    // An empty host passes. The cast matters because isalnum is undefined for negative char
    // values.
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) {
            error = "'" + host + "' is not a host name or address";
            return false;
        }
    out.host = host;
    return true;
}

EnetTransport::EnetTransport(std::unique_ptr<State> s) : state(std::move(s)) {}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
EnetTransport::~EnetTransport() = default;

std::unique_ptr<EnetTransport> EnetTransport::listen(std::uint16_t port, std::string& error) {
    if (!enetReady()) {
        error = "cannot start ENet";
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    auto state = std::make_unique<State>();
    // Two peers: the guest, and room to turn a second one away politely.
    state->host = enet_host_create(&address, 2, 2, 0, 0);
    if (!state->host) {
        error = "cannot listen on UDP port " + std::to_string(port) + " (is it in use?)";
        return nullptr;
    }
    // Limits what a peer can make ENet hold: the size of one packet, and the total waiting to be
    // delivered.
    state->host->maximumPacketSize = maxMessageSize;
    state->host->maximumWaitingData = 64 * 1024;
    state->listening = true;
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(state)));
}

// Only starts the attempt: a non-null result does not mean that the host answered. The peer is set
// by the connect event, so waitConnected has to run next. An empty host, which parseEndpoint
// accepts, is refused here.
std::unique_ptr<EnetTransport> EnetTransport::connect(const Endpoint& to, std::string& error) {
    if (!enetReady()) {
        error = "cannot start ENet";
        return nullptr;
    }
    ENetAddress address{};
    if (to.host.empty() || enet_address_set_host(&address, to.host.c_str()) != 0) {
        error = "cannot find the address of '" + to.host + "'";
        return nullptr;
    }
    address.port = to.port;
    auto state = std::make_unique<State>();
    state->host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!state->host) {
        error = "cannot open a UDP socket";
        return nullptr;
    }
    state->host->maximumPacketSize = maxMessageSize;
    state->host->maximumWaitingData = 64 * 1024;
    if (!enet_host_connect(state->host, &address, 2, 0)) {
        error = "cannot connect to " + to.host;
        return nullptr;
    }
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(state)));
}

// Returns true at once if the peer is already there. The service turns are short so that `wait`
// runs regularly and the deadline is checked between them.
bool EnetTransport::waitConnected(double seconds, std::string& error, void (*wait)(void*),
                                  void* context) {
    double end = now() + seconds;
    while (!state->peer) {
        if (state->gone || now() >= end) {
            error = state->listening ? "no other player came" : "no answer from the host";
            return false;
        }
        state->service(50);
        if (wait) wait(context);
    }
    return true;
}

std::uint16_t EnetTransport::port() const {
    return state->host->address.port;
}

// Without a peer the message is silently dropped. Unsequenced packets may be lost or overtake each
// other, so their receiver must cope with both.
void EnetTransport::send(const std::vector<std::uint8_t>& bytes, Delivery delivery) {
    if (!state->peer) return;
    bool reliable = delivery == Delivery::reliable;
    ENetPacket* p =
        enet_packet_create(bytes.data(), bytes.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet takes over the packet only when the send succeeds; otherwise it is still ours to
    // destroy.
    if (enet_peer_send(state->peer, reliable ? reliableChannel : latestChannel, p) != 0)
        enet_packet_destroy(p);
    // Sends now instead of at the next service turn, which may be a while away.
    enet_host_flush(state->host);
}

// Queued packets come first, even after the connection is gone, so a last bye can still be read.
// Zero or negative `seconds` polls without waiting.
std::optional<std::vector<std::uint8_t>> EnetTransport::receive(double seconds) {
    double end = now() + std::max(0.0, seconds);
    for (;;) {
        if (!state->queue.empty()) {
            std::vector<std::uint8_t> packet = std::move(state->queue.front());
            state->queue.pop_front();
            return packet;
        }
        if (state->gone) return std::nullopt;
        double left = end - now();
        // Clamped before the cast, since a negative double does not convert to an unsigned type.
        // With 2.5 seconds left and no traffic, the turns wait about 1000, 1000 and 500 ms.
        auto ms = static_cast<enet_uint32>(std::clamp(left * 1000.0, 0.0, 1000.0));
        if (!state->service(ms) && left <= 0) return std::nullopt;
        // The event that used up the time may have been no usable packet, so events already
        // waiting are read until one fills the queue or none are left.
        if (now() >= end && state->queue.empty()) {
            // Whatever else arrived meanwhile, without waiting.
            while (state->service(0) && state->queue.empty()) {
            }
            if (state->queue.empty()) return std::nullopt;
        }
    }
}

bool EnetTransport::connected() const {
    return state->peer && !state->gone;
}

double EnetTransport::now() const {
    return steadyNow();
}

// Queued packets go out before the disconnect, and the turns run until the other side confirms it
// or time is up. Packets arriving meanwhile are still queued for receive.
void EnetTransport::close(double seconds) {
    if (!state->peer) return;
    enet_peer_disconnect_later(state->peer, 0);
    double end = now() + seconds;
    while (state->peer && now() < end)
        state->service(10);
    // No confirmation came: the peer is dropped on this side without further notice to the other.
    if (state->peer) enet_peer_reset(state->peer);
    state->peer = nullptr;
    state->gone = true;
}

// Totals for the whole ENet host, so they include ENet's own overhead and the traffic of guests
// turned away.
TransportStats EnetTransport::stats() const {
    TransportStats s;
    s.bytesSent = state->host->totalSentData;
    s.bytesReceived = state->host->totalReceivedData;
    s.packetsSent = state->host->totalSentPackets;
    s.packetsReceived = state->host->totalReceivedPackets;
    return s;
}

} // namespace zax::net
