#pragma once
// A spectator's side of a match: it sends nothing and plays each sync
// point once both players' keys for it are known, host's first, from the
// messages the players sent each other (the room server hands a late
// spectator all of them from the start). It ends where the players end.
#include <deque>
#include <optional>

#include "net/room_transport.h"
#include "net/session.h"

namespace zax::net {

class Watch final : public KeySource {
  public:
    Watch(RoomTransport& transport, std::uint64_t dataHash);
    // Until the host's hello has come (it carries the seed); false with
    // what to tell the player.
    bool handshake(double seconds, std::string& error, const std::function<void()>& pump);
    std::uint64_t seed() const { return seed_; }

    void type(NetKey) override {}
    std::vector<NetKey> sync(long step, const std::function<std::uint64_t()>& hash,
                             const std::function<void(double)>& waiting) override;
    void service() override;
    void finish(ByeReason, long) override {}
    std::size_t lastTakeHostKeys() const override { return hostKeys; }
    bool catchingUp() const override { return caughtUpAt < 0; }
    // The sync point at which it had played all it was given at first,
    // and the seconds that took.
    long caughtUpAt = -1;
    double caughtUpSeconds = 0;

  private:
    void handle(const std::vector<std::uint8_t>& packet);
    bool ready(long step) const;

    RoomTransport& transport;
    std::uint64_t dataHash;
    std::uint64_t seed_ = 0;
    bool helloSeen = false;
    std::string refusal;
    long horizon[2] = {-1, -1};
    std::deque<StepKey> keys[2];
    std::optional<Bye> bye;
    std::size_t hostKeys = 0;
    double started = 0;
};

} // namespace zax::net
