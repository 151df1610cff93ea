// The game's side of a room: the room transport and a spectator's watch,
// over a wire the test scripts (what has arrived, and what comes while the
// client waits), so that the order of events is the test's, not the
// machine's.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "net/protocol.h"
#include "net/room_transport.h"
#include "net/watch.h"

namespace {

using namespace zax;
using Bytes = std::vector<std::uint8_t>;
using room::Seat;

constexpr std::uint64_t dataHash = 0x5eed;

// Frames the client has been sent and not yet read, and a source of
// frames that arrive while it waits (none: it waits the whole time).
struct ScriptedWire final : net::RoomWire {
    std::deque<Bytes> arrived;
    std::function<std::optional<Bytes>()> duringWait;
    std::vector<Bytes>* sent;
    bool linkedTold = false;

    explicit ScriptedWire(std::vector<Bytes>& s) : sent(&s) {}
    Event service(double seconds, Bytes& frame) override {
        if (!linkedTold) {
            linkedTold = true;
            return Event::linked;
        }
        if (!arrived.empty()) {
            frame = std::move(arrived.front());
            arrived.pop_front();
            return Event::frame;
        }
        if (seconds <= 0) return Event::none;
        if (duringWait) {
            if (auto f = duringWait()) {
                frame = std::move(*f);
                return Event::frame;
            }
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return Event::none;
    }
    void put(const Bytes& frame) override { sent->push_back(frame); }
    void hangUp() override {}
    void drop() override {}
    net::TransportStats stats() const override { return {}; }
};

Bytes keysUpTo(std::uint32_t from, std::uint32_t horizon, std::vector<net::StepKey> keys = {}) {
    net::Keys k;
    k.from = from;
    k.horizon = horizon;
    k.keys = std::move(keys);
    return net::encode(k);
}

Bytes hello(net::Role role) {
    net::Hello h;
    h.role = role;
    h.gameVersion = "test";
    h.dataHash = dataHash;
    h.seed = 42;
    return net::encode(h);
}

// A spectator that comes when both players are past sync point
// `historyTo`: what the server sends it first (its answer to watch, the
// history, live) and a transport over that wire, in the room.
struct LateSpectator {
    std::vector<Bytes> sent;
    ScriptedWire* wire = nullptr;
    std::unique_ptr<net::RoomTransport> transport;

    explicit LateSpectator(std::uint32_t historyTo) {
        auto w = std::make_unique<ScriptedWire>(sent);
        wire = w.get();
        Bytes history;
        room::appendHistory(history, Seat::first, hello(net::Role::host));
        room::appendHistory(history, Seat::second, hello(net::Role::guest));
        // A key of each player's at sync point 5, the rest empty; each
        // message repeats what the other had not acknowledged.
        room::appendHistory(history, Seat::second, keysUpTo(0, 10, {{5, {'x', 0}}}));
        room::appendHistory(history, Seat::first, keysUpTo(0, 8, {{5, {'a', 0}}}));
        room::appendHistory(history, Seat::first, keysUpTo(0, historyTo, {{5, {'a', 0}}}));
        room::appendHistory(history, Seat::second, keysUpTo(0, historyTo, {{5, {'x', 0}}}));
        w->arrived = {room::encodeWatching(), room::encodeHistory(room::compressChunk(history)),
                      room::encodeLive()};
        transport = net::RoomTransport::over(std::move(w));
    }
};

// The players' messages during the match: one at a time, each a sync
// point further for its sender, as fast as the wire is asked.
std::function<std::optional<Bytes>()> playersGoingOn(std::uint32_t from) {
    auto next = std::make_shared<std::uint32_t[]>(2);
    next[0] = next[1] = from + 1;
    auto turn = std::make_shared<int>(0);
    return [=]() -> std::optional<Bytes> {
        int side = (*turn)++ % 2;
        std::uint32_t h = next[side]++;
        return room::encodeRelayed(side == 0 ? Seat::first : Seat::second, keysUpTo(h, h));
    };
}

TEST(RoomSpectator, GoesLiveOnceTheHistoryIsPlayedThoughThePlayersNeverPause) {
    constexpr std::uint32_t historyTo = 300;
    LateSpectator s(historyTo);
    // The players' messages come closer together than any of the
    // spectator's waits: a wait never ends empty-handed.
    s.wire->duringWait = playersGoingOn(historyTo);
    std::string error;
    ASSERT_TRUE(s.transport->enter(net::RoomRequest::watch, *room::parseCode("ABCD-EFGH"), 5, {},
                                   {}, error))
        << error;
    net::Watch watch(*s.transport, dataHash);
    ASSERT_TRUE(watch.handshake(5, error, {})) << error;
    EXPECT_EQ(watch.seed(), 42u);
    for (long step = 0; step <= historyTo + 200; ++step) {
        auto keys = watch.sync(step, {}, {});
        if (step == 5) {
            // Both players' keys, the host's first.
            ASSERT_EQ(keys.size(), 2u);
            EXPECT_EQ(keys[0].code, 'a');
            EXPECT_EQ(keys[1].code, 'x');
        } else {
            EXPECT_TRUE(keys.empty()) << step;
        }
        // Playing the history, it is catching up; past it, live.
        EXPECT_EQ(watch.catchingUp(), step <= static_cast<long>(historyTo)) << step;
        watch.type({'q', 0});
    }
    EXPECT_EQ(watch.caughtUpAt, static_cast<long>(historyTo) + 1);
    // It asked to watch, perhaps pinged, and sent no keys of its own.
    s.transport->send(keysUpTo(0, 1, {{0, {'q', 0}}}), net::Delivery::reliable);
    ASSERT_FALSE(s.sent.empty());
    EXPECT_EQ(room::decodeFrame(s.sent[0], room::clientFrameLimit).frame.type,
              room::FrameType::watch);
    for (const Bytes& f : s.sent) {
        auto type = room::decodeFrame(f, room::clientFrameLimit).frame.type;
        EXPECT_TRUE(type == room::FrameType::watch || type == room::FrameType::ping)
            << static_cast<int>(type);
    }
}

} // namespace
