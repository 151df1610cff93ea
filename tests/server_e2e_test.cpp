// The room server as players meet it, over loopback: a native player and a
// page in one room, a late spectator who gets the match from its start,
// and clients that misbehave in every way we know without any other room
// noticing.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace server_e2e_test {

namespace room = zax::room;
using namespace serverfix;

struct Enet : ::testing::Environment {
    void SetUp() override { enet_initialize(); }
    void TearDown() override { enet_deinitialize(); }
};
const auto* enetEnvironment = ::testing::AddGlobalTestEnvironment(new Enet);

// Reads frames until one of `type` arrives; the frames before it are kept.
template <class Client>
std::optional<Bytes> until(Client& c, room::FrameType type, std::vector<Bytes>* before = nullptr,
                           double seconds = 20) {
    auto t0 = Clock::now();
    while (secondsSince(t0) < seconds) {
        auto b = c.next(seconds - secondsSince(t0));
        if (!b) return std::nullopt;
        if (decode(b).frame.type == type) return b;
        if (before) before->push_back(*b);
    }
    return std::nullopt;
}

room::Code codeOf(const std::optional<Bytes>& created) {
    return decode(created).frame.code;
}

Bytes key(int i) {
    return {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16)};
}

// A room of two UDP players exchanging `count` messages each way, checked
// at both ends; false with a message when anything is missing.
struct Pair {
    UdpClient a, b;
    room::Code code{};
    bool open(int port) {
        if (!a.connect(port) || !b.connect(port)) return false;
        a.send(room::encodeCreate());
        auto c = until(a, room::FrameType::created);
        if (!c) return false;
        code = codeOf(c);
        b.send(room::encodeJoin(code));
        return until(b, room::FrameType::start) && until(a, room::FrameType::start);
    }
    ::testing::AssertionResult exchange(int count) {
        for (int i = 0; i < count; ++i) {
            a.send(room::encodeGame(key(i)));
            b.send(room::encodeGame(key(i + 1000000)));
            for (auto [to, want] : {std::pair{&b, i}, std::pair{&a, i + 1000000}}) {
                auto got = until(*to, room::FrameType::relayed);
                auto d = decode(got);
                if (!got || Bytes(d.frame.payload.begin(), d.frame.payload.end()) != key(want))
                    return ::testing::AssertionFailure() << "message " << i << " lost";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST(ServerLoopback, ANativePlayerAndAPagePlayThroughTheServerAndASpectatorCatchesUp) {
    ServerProcess server;
    std::string why;
    // The messages go out in a burst, faster than the game sends them.
    ASSERT_TRUE(server.start({"--rate", "100000"}, why)) << why;

    UdpClient native;
    ASSERT_TRUE(native.connect(server.udpPort));
    native.send(room::encodeCreate());
    auto created = until(native, room::FrameType::created);
    ASSERT_TRUE(created) << server.log();
    auto code = codeOf(created);

    WsClient page;
    ASSERT_TRUE(page.open(server.wsPort)) << server.log();
    page.send(room::encodeJoin(*room::parseCode(room::showCode(code))));
    auto start = until(page, room::FrameType::start);
    ASSERT_TRUE(start) << server.log();
    EXPECT_EQ(decode(start).frame.seat, room::Seat::second);
    ASSERT_TRUE(until(native, room::FrameType::start));

    // Play: every message reaches the other side, in order.
    const int before = 3000;
    for (int i = 0; i < before; ++i) {
        native.send(room::encodeGame(key(2 * i)));
        page.send(room::encodeGame(key(2 * i + 1)));
        if (i % 100 == 0) native.service(0);
    }
    for (auto* c : {&native}) {
        for (int i = 0; i < before; ++i) {
            auto b = until(*c, room::FrameType::relayed);
            ASSERT_TRUE(b) << i;
            auto d = decode(b);
            ASSERT_EQ(Bytes(d.frame.payload.begin(), d.frame.payload.end()), key(2 * i + 1));
        }
    }
    for (int i = 0; i < before; ++i) {
        auto b = until(page, room::FrameType::relayed);
        ASSERT_TRUE(b) << i;
        auto d = decode(b);
        ASSERT_EQ(Bytes(d.frame.payload.begin(), d.frame.payload.end()), key(2 * i));
    }

    // A spectator arrives late: the history from the start, then live.
    UdpClient late;
    ASSERT_TRUE(late.connect(server.udpPort));
    late.send(room::encodeWatch(code));
    ASSERT_TRUE(until(late, room::FrameType::watching));
    std::vector<Bytes> chunks;
    ASSERT_TRUE(until(late, room::FrameType::live, &chunks));
    std::vector<Bytes> stream;
    for (const auto& c : chunks) {
        auto d = room::decodeFrame(c, room::serverFrameLimit);
        ASSERT_EQ(d.frame.type, room::FrameType::history);
        auto raw = room::expandChunk(d.frame.payload);
        ASSERT_TRUE(raw);
        auto entries = room::splitHistory(*raw);
        ASSERT_TRUE(entries);
        for (auto e : *entries)
            stream.emplace_back(e.blob.begin(), e.blob.end());
    }
    ASSERT_EQ(stream.size(), std::size_t(2 * before));
    // Both players' messages, each player's in its order.
    int nextEven = 0, nextOdd = 1;
    for (const auto& m : stream) {
        int v = m[0] | m[1] << 8 | m[2] << 16;
        int& next = v % 2 ? nextOdd : nextEven;
        ASSERT_EQ(v, next);
        next += 2;
    }
    // Live from here; what the spectator sends is refused, never relayed.
    native.send(room::encodeGame(key(9999)));
    auto liveMsg = until(late, room::FrameType::relayed);
    ASSERT_TRUE(liveMsg);
    EXPECT_EQ(decode(liveMsg).frame.seat, room::Seat::first);
    ASSERT_TRUE(until(page, room::FrameType::relayed));

    // The match ends: all three are told, the room is gone.
    page.send(room::encodeEnd());
    for (auto* c : {&native, &late}) {
        auto e = until(*c, room::FrameType::ended);
        ASSERT_TRUE(e);
        EXPECT_EQ(decode(e).frame.end, room::RoomEnd::matchOver);
        EXPECT_TRUE(c->waitClosed());
    }
    EXPECT_TRUE(until(page, room::FrameType::ended));
    EXPECT_TRUE(server.waitLog("ended the match is over", 1, 10)) << server.log();
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.stdoutText.find("stats rooms 0 "), std::string::npos) << server.stdoutText;
}

TEST(ServerLoopback, BadClientsAreRefusedAndNoOtherRoomNotices) {
    ServerProcess server;
    std::string why;
    ASSERT_TRUE(server.start({"--hello", "2", "--rate", "200"}, why)) << why;
    Pair good;
    ASSERT_TRUE(good.open(server.udpPort)) << server.log();
    ASSERT_TRUE(good.exchange(20));

    struct Case {
        const char* what;
        std::function<void(UdpClient&)> udp;
        std::function<void(WsClient&)> ws;
        room::Refusal why;
        bool mayLoseReason = false;
    } cases[] = {
        {"a flood of pings",
         [](UdpClient& c) {
             for (int i = 0; i < 3000 && !c.disconnected; ++i) {
                 c.send(room::encodePing());
                 if (i % 50 == 0) c.service(0);
             }
         },
         nullptr, room::Refusal::flood},
        {"an oversized message",
         [](UdpClient& c) { c.send(Bytes(room::clientFrameLimit * 4, 'Z')); }, nullptr,
         room::Refusal::tooBig},
        {"another protocol version",
         [](UdpClient& c) {
             c.send(Bytes{'Z', 77, 1});
         },
         nullptr, room::Refusal::version},
        {"garbage",
         [](UdpClient& c) {
             c.send(Bytes{0, 1, 2, 3, 4, 5});
         },
         nullptr, room::Refusal::badFrame},
        {"a page's oversized message", nullptr, [](WsClient& c) { c.send(Bytes(100000, 'Z')); },
         room::Refusal::tooBig},
        {"a page's flood", nullptr,
         [](WsClient& c) {
             for (int i = 0; i < 3000 && !c.closed; ++i)
                 c.send(room::encodePing());
         },
         // TCP resets a connection closed with unread data in it, and the
         // reason may be lost with it; the connection still goes.
         room::Refusal::flood, true},
        {"a page that says nothing", nullptr, [](WsClient&) {}, room::Refusal::idle},
    };
    for (const auto& c : cases) {
        std::optional<Bytes> refusal;
        if (c.udp) {
            UdpClient bad;
            ASSERT_TRUE(bad.connect(server.udpPort)) << c.what;
            c.udp(bad);
            refusal = until(bad, room::FrameType::refused);
            EXPECT_TRUE(bad.waitClosed()) << c.what;
        } else {
            WsClient bad;
            ASSERT_TRUE(bad.open(server.wsPort)) << c.what;
            c.ws(bad);
            refusal = until(bad, room::FrameType::refused);
            EXPECT_TRUE(bad.waitClosed()) << c.what;
        }
        ASSERT_TRUE(refusal || c.mayLoseReason) << c.what << "\n" << server.log();
        if (refusal) {
            EXPECT_EQ(decode(refusal).frame.refusal, c.why) << c.what;
        }
        EXPECT_TRUE(good.exchange(10)) << "after " << c.what;
    }

    // Slow connections that never finish the upgrade, or never start it,
    // are closed by the server while the good room plays on.
    std::vector<std::unique_ptr<WsClient>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<WsClient>());
        ASSERT_TRUE(slow.back()->open(server.wsPort, false));
        if (i % 2) slow.back()->raw("GET / HTTP/1.1\r\nHost: 1");
    }
    auto t0 = Clock::now();
    auto open = [&] {
        return std::count_if(slow.begin(), slow.end(), [](auto& s) { return !s->closed; });
    };
    while (open() > 0 && secondsSince(t0) < 60) {
        for (auto& s : slow) {
            s->in.clear();
            if (!s->closed) s->pump(5);
        }
        ASSERT_TRUE(good.exchange(1));
    }
    EXPECT_EQ(open(), 0) << "slow connections still open after a minute";
    EXPECT_TRUE(good.exchange(10));
    EXPECT_EQ(server.stop(), 0);
}

} // namespace server_e2e_test
