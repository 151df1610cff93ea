#pragma once
// The transport through a room server: the other player is whoever holds
// the room's code, and every message goes by way of the server, wrapped in
// its framing. For the lockstep it is one more connection to one other side.
#include <functional>
#include <memory>
#include <string>

#include "net/enet_transport.h"
#include "net/room_protocol.h"
#include "net/transport.h"

namespace zax::net {

// The room server's UDP port when none is given.
constexpr std::uint16_t defaultRoomPort = 7390;

enum class RoomRequest : std::uint8_t { create, join, watch };

// What carries the frames to the room server and back, one frame a
// message: ENet for programs, a WebSocket for pages.
struct RoomWire {
    virtual ~RoomWire() = default;
    enum class Event : std::uint8_t { none, linked, frame, closed };
    // The next event, waiting at most `seconds` for one; a frame's bytes
    // go to `frame`.
    virtual Event service(double seconds, std::vector<std::uint8_t>& frame) = 0;
    virtual void put(const std::vector<std::uint8_t>& frame) = 0;
    // A frame that may be lost or overtaken, as the lockstep's latest keys
    // may; a wire without such a thing sends it as any other.
    virtual void putLatest(const std::vector<std::uint8_t>& frame) { put(frame); }
    // Starts saying goodbye; `service` reports `closed` once it is done.
    virtual void hangUp() = 0;
    // Drops the connection at once.
    virtual void drop() = 0;
    virtual TransportStats stats() const = 0;
};

// The wire over UDP, to the server's ENet port.
std::unique_ptr<RoomWire> openEnetRoomWire(const Endpoint& server, std::string& error);

// "HOST" or "HOST:PORT", the room server's port when none is given.
bool parseRoomServer(const std::string& text, Endpoint& out, std::string& error);

class RoomTransport final : public Transport {
  public:
    ~RoomTransport() override;
    static std::unique_ptr<RoomTransport> open(const Endpoint& server, std::string& error);
    static std::unique_ptr<RoomTransport> over(std::unique_ptr<RoomWire> wire);
    // Asks for the room and waits (at most `seconds`) until both players
    // are in it (a spectator: until the server lets it watch); `shown` gets the code of a created
    // room as soon as it is known, `pump` runs between turns. False with the reason in `error`.
    bool enter(RoomRequest request, const room::Code& code, double seconds,
               const std::function<void(const std::string&)>& shown,
               const std::function<void()>& pump, std::string& error);
    room::Seat seat() const;
    // A spectator's packets start with the seat of the player who sent
    // them; the history comes first, then `live()` is true.
    bool live() const;

    void send(const std::vector<std::uint8_t>& bytes, Delivery delivery) override;
    std::optional<std::vector<std::uint8_t>> receive(double seconds) override;
    bool connected() const override;
    double now() const override;
    void close(double seconds) override;
    TransportStats stats() const override;
    // Why the room went away, when it did.
    std::string endReason() const;

    struct State;

  private:
    explicit RoomTransport(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

} // namespace zax::net
