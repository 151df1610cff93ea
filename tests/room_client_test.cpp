// The game's side of a room: the room transport and a spectator's watch,
// over a wire the test scripts (what has arrived, and what comes while the
// client waits), so that the order of events is the test's, not the
// machine's; and over the real server, a client that stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <thread>

#include "net/protocol.h"
#include "net/room_transport.h"
#include "net/session.h"
#include "net/watch.h"
#include "server_fixture.h"

namespace room_client_test {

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

TEST(RoomTransport, AServerThatStopsAnsweringIsLeftOnceItWasSilentLongEnough) {
    std::vector<Bytes> sent;
    auto w = std::make_unique<ScriptedWire>(sent);
    w->arrived = {room::encodeCreated(*room::parseCode("ABCD-EFGH")),
                  room::encodeStart(Seat::first)};
    auto transport = net::RoomTransport::over(std::move(w));
    std::string error, shown;
    ASSERT_TRUE(transport->enter(
        net::RoomRequest::create, {}, 5, [&](const std::string& code) { shown = code; }, {}, error))
        << error;
    EXPECT_EQ(shown, "ABCD-EFGH");
    // Nothing more comes: it asks, and then gives up, saying why.
    auto t0 = serverfix::Clock::now();
    while (transport->connected() && serverfix::secondsSince(t0) < 60)
        EXPECT_FALSE(transport->receive(0.05));
    EXPECT_FALSE(transport->connected());
    EXPECT_EQ(transport->endReason(), "the room server stopped answering");
    EXPECT_GE(serverfix::secondsSince(t0), net::peerTimeout - 0.5);
    int pings = 0;
    for (const Bytes& f : sent)
        pings += room::decodeFrame(f, room::clientFrameLimit).frame.type == room::FrameType::ping;
    EXPECT_GE(pings, 3);
}

// Longer than ENet's own timeout was, which counted the time this process
// was not running against the server.
TEST(RoomTransport, AStallOfThisProcessIsNotTheServersSilence) {
    serverfix::ServerProcess server;
    std::string why;
    ASSERT_TRUE(server.start({}, why)) << why;
    net::Endpoint at{"127.0.0.1", static_cast<std::uint16_t>(server.udpPort)};
    std::string error;
    auto first = net::RoomTransport::open(at, error);
    auto second = net::RoomTransport::open(at, error);
    ASSERT_TRUE(first && second) << error;
    std::promise<std::string> code;
    std::string firstError;
    std::thread creator([&] {
        if (!first->enter(
                net::RoomRequest::create, {}, 20, [&](const std::string& c) { code.set_value(c); },
                {}, firstError))
            code.set_value("");
    });
    std::string shown = code.get_future().get();
    bool joined = !shown.empty() &&
                  second->enter(net::RoomRequest::join, *room::parseCode(shown), 20, {}, {}, error);
    creator.join();
    ASSERT_TRUE(joined && firstError.empty()) << error << firstError << server.log();

    // A message goes out, and then neither side runs for a while: the
    // answers wait in the sockets.
    first->send({1, 2, 3}, net::Delivery::reliable);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    second->send({4, 5, 6}, net::Delivery::reliable);
    auto one = second->receive(10), other = first->receive(10);
    EXPECT_TRUE(first->connected()) << first->endReason();
    EXPECT_TRUE(second->connected()) << second->endReason();
    EXPECT_EQ(one, (Bytes{1, 2, 3}));
    EXPECT_EQ(other, (Bytes{4, 5, 6}));
    EXPECT_EQ(server.log().find("left"), std::string::npos) << server.log();
    first->close(2);
    second->close(2);
}

} // namespace room_client_test
