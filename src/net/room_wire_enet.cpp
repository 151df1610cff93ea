// The room server's UDP side: one ENet channel, a frame a packet; the
// lockstep's latest frames unsequenced, the rest reliable.
#include <enet/enet.h>

#include <algorithm>

#include "net/room_transport.h"

namespace zax::net {

namespace {

// Only a backstop: the room transport times the server's silence itself.
// ENet checks its timeouts before it reads what arrived, so after this
// process got no CPU for a while it would blame a server whose answers sit
// unread in the socket.
constexpr enet_uint32 timeoutMs = 15000;

class EnetRoomWire final : public RoomWire {
  public:
    ~EnetRoomWire() override {
        if (host) enet_host_destroy(host);
    }

    bool open(const Endpoint& server, std::string& error) {
        static const bool ready = enet_initialize() == 0;
        if (!ready) {
            error = "cannot start ENet";
            return false;
        }
        ENetAddress address{};
        if (enet_address_set_host(&address, server.host.c_str()) != 0) {
            error = "cannot find the address of '" + server.host + "'";
            return false;
        }
        address.port = server.port;
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!host) {
            error = "cannot open a UDP socket";
            return false;
        }
        host->maximumPacketSize = room::serverFrameLimit;
        host->maximumWaitingData = 256 * 1024;
        peer = enet_host_connect(host, &address, 1, 0);
        if (!peer) {
            error = "cannot connect to " + server.host;
            return false;
        }
        return true;
    }

    Event service(double seconds, std::vector<std::uint8_t>& frame) override {
        if (!host) return Event::none;
        ENetEvent ev;
        auto ms = static_cast<enet_uint32>(std::max(0.0, seconds) * 1000.0);
        if (enet_host_service(host, &ev, ms) <= 0) return Event::none;
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(peer, 32, timeoutMs, timeoutMs);
            return Event::linked;
        case ENET_EVENT_TYPE_RECEIVE:
            frame.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
            enet_packet_destroy(ev.packet);
            return Event::frame;
        case ENET_EVENT_TYPE_DISCONNECT: peer = nullptr; return Event::closed;
        case ENET_EVENT_TYPE_NONE: break;
        }
        return Event::none;
    }

    void put(const std::vector<std::uint8_t>& frame) override {
        send(frame, ENET_PACKET_FLAG_RELIABLE);
    }

    // Unsequenced: the server neither acknowledges it nor holds later
    // frames back for it, and relays it to the other player the same way.
    void putLatest(const std::vector<std::uint8_t>& frame) override {
        send(frame, ENET_PACKET_FLAG_UNSEQUENCED);
    }

    void hangUp() override {
        if (peer) enet_peer_disconnect_later(peer, 0);
    }

    void drop() override {
        if (peer) enet_peer_reset(peer);
        peer = nullptr;
    }

    TransportStats stats() const override {
        TransportStats t;
        t.bytesSent = host->totalSentData;
        t.bytesReceived = host->totalReceivedData;
        t.packetsSent = host->totalSentPackets;
        t.packetsReceived = host->totalReceivedPackets;
        return t;
    }

  private:
    void send(const std::vector<std::uint8_t>& frame, enet_uint32 flags) {
        if (!peer) return;
        ENetPacket* p = enet_packet_create(frame.data(), frame.size(), flags);
        if (p && enet_peer_send(peer, 0, p) != 0) enet_packet_destroy(p);
        enet_host_flush(host);
    }

    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
};

} // namespace

bool parseRoomServer(const std::string& text, Endpoint& out, std::string& error) {
    if (!parseEndpoint(text, out, error)) return false;
    if (text.find(':') == std::string::npos) out.port = defaultRoomPort;
    if (out.host.empty()) {
        error = "no room server named";
        return false;
    }
    return true;
}

std::unique_ptr<RoomWire> openEnetRoomWire(const Endpoint& server, std::string& error) {
    auto wire = std::make_unique<EnetRoomWire>();
    if (!wire->open(server, error)) return nullptr;
    return wire;
}

} // namespace zax::net
