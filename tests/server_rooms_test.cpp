// The room server's framing and its rooms, apart from the network: codes,
// the decoder against bad frames, the history a late spectator gets, and
// the rules of rooms and refusals, driven through a transport that records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "net/room_protocol.h"
#include "rooms.h"

namespace server_rooms_test {

namespace room = zax::room;
namespace srv = zax::server;
using Bytes = std::vector<std::uint8_t>;

TEST(RoomCodes, FortyRandomBitsInEasyLetters) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        auto code = room::randomCode();
        ASSERT_TRUE(code);
        std::string shown = room::showCode(*code);
        ASSERT_EQ(shown.size(), 9u);
        EXPECT_EQ(shown[4], '-');
        EXPECT_EQ(shown.find_first_of("ILOU"), std::string::npos) << shown;
        seen.insert(shown);
        // What a player types back reads as the same code.
        auto back = room::parseCode(shown);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *code);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(RoomCodes, TypedAsPlayersTypeThem) {
    struct Case {
        const char* typed;
        const char* read; // nullptr: refused
    } cases[] = {
        {"K7QM-4XRT", "K7QM4XRT"}, {"k7qm4xrt", "K7QM4XRT"}, {" k7qm 4xrt ", "K7QM4XRT"},
        {"OOII-LLOO", "00111100"}, {"K7QM-4XR", nullptr},    {"K7QM-4XRTT", nullptr},
        {"K7QM-4XRU", nullptr},    {"K7QM_4XRT", nullptr},   {"", nullptr},
        {"K7QM\0004XRT", nullptr},
    };
    for (const auto& c : cases) {
        auto code = room::parseCode(c.typed);
        if (!c.read) {
            EXPECT_FALSE(code) << c.typed;
        } else {
            ASSERT_TRUE(code) << c.typed;
            EXPECT_EQ(std::string(code->begin(), code->end()), c.read);
        }
    }
}

TEST(RoomFraming, EveryFrameReadsBack) {
    room::Code code = *room::parseCode("ABCD-EFGH");
    Bytes blob{1, 2, 3};
    struct Case {
        Bytes frame;
        room::FrameType type;
    } cases[] = {
        {room::encodeCreate(), room::FrameType::create},
        {room::encodeJoin(code), room::FrameType::join},
        {room::encodeWatch(code), room::FrameType::watch},
        {room::encodeGame(blob), room::FrameType::game},
        {room::encodeEnd(), room::FrameType::end},
        {room::encodePing(), room::FrameType::ping},
        {room::encodeCreated(code), room::FrameType::created},
        {room::encodeStart(room::Seat::second), room::FrameType::start},
        {room::encodeWatching(), room::FrameType::watching},
        {room::encodeHistory(blob), room::FrameType::history},
        {room::encodeLive(), room::FrameType::live},
        {room::encodeRelayed(room::Seat::first, blob), room::FrameType::relayed},
        {room::encodeGone(room::Seat::first), room::FrameType::gone},
        {room::encodeEnded(room::RoomEnd::playersGone), room::FrameType::ended},
        {room::encodeRefused(room::Refusal::flood), room::FrameType::refused},
        {room::encodePong(), room::FrameType::pong},
    };
    for (const auto& c : cases) {
        auto d = room::decodeFrame(c.frame, room::serverFrameLimit);
        ASSERT_EQ(d.error, room::DecodeError::none) << int(c.type);
        EXPECT_EQ(d.frame.type, c.type);
    }
    auto r = room::encodeRelayed(room::Seat::first, blob);
    auto d = room::decodeFrame(r, room::serverFrameLimit);
    EXPECT_EQ(d.frame.seat, room::Seat::first);
    EXPECT_EQ(Bytes(d.frame.payload.begin(), d.frame.payload.end()), blob);
    auto j = room::encodeJoin(code);
    EXPECT_EQ(room::decodeFrame(j, room::clientFrameLimit).frame.code, code);
    auto f = room::encodeRefused(room::Refusal::flood);
    EXPECT_EQ(room::decodeFrame(f, room::serverFrameLimit).frame.text, "too many messages");
}

TEST(RoomFraming, BadFramesAreNamed) {
    Bytes big(room::gameBlobLimit + 1, 7);
    struct Case {
        Bytes frame;
        room::DecodeError error;
    } cases[] = {
        {{}, room::DecodeError::tooShort},
        {{'Z', 1}, room::DecodeError::tooShort},
        {{'X', 1, 1}, room::DecodeError::magic},
        {{'Z', 2, 1}, room::DecodeError::version},
        {{'Z', 0, 1}, room::DecodeError::version},
        {{'Z', 1, 99}, room::DecodeError::type},
        {{'Z', 1, 1, 0}, room::DecodeError::field},        // create with a payload
        {{'Z', 1, 2, 'A', 'B'}, room::DecodeError::field}, // a short code
        {{'Z', 1, 2, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'I'}, room::DecodeError::field},
        {{'Z', 1, 4}, room::DecodeError::field},          // an empty game message
        {{'Z', 1, 33, 3}, room::DecodeError::field},      // no such seat
        {{'Z', 1, 37, 1}, room::DecodeError::field},      // relayed, nothing in it
        {{'Z', 1, 39, 9}, room::DecodeError::field},      // no such end
        {{'Z', 1, 40, 0, 'x'}, room::DecodeError::field}, // no such refusal
        {room::encodeGame(big), room::DecodeError::size},
    };
    for (const auto& c : cases)
        EXPECT_EQ(room::decodeFrame(c.frame, room::serverFrameLimit).error, c.error)
            << c.frame.size();
    Bytes frame = room::encodePing();
    EXPECT_EQ(room::decodeFrame(frame, 2).error, room::DecodeError::size);
}

TEST(RoomHistory, ChunksSplitBackAndExpansionIsBounded) {
    Bytes raw;
    for (int i = 0; i < 300; ++i)
        room::appendHistory(raw, i % 2 ? room::Seat::second : room::Seat::first,
                            Bytes{std::uint8_t(i), 0, std::uint8_t(i >> 8)});
    auto packed = room::compressChunk(raw);
    ASSERT_FALSE(packed.empty());
    EXPECT_LT(packed.size(), raw.size());
    auto back = room::expandChunk(packed);
    ASSERT_TRUE(back);
    auto entries = room::splitHistory(*back);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 300u);
    EXPECT_EQ((*entries)[7].seat, room::Seat::second);
    EXPECT_EQ((*entries)[7].blob[0], 7);

    // A chunk that would expand past the bound, a cut chunk, and a chunk
    // with bytes after its end are refused.
    Bytes bomb(room::historyChunkLimit + 1, 0);
    EXPECT_FALSE(room::expandChunk(room::compressChunk(bomb)));
    EXPECT_FALSE(room::expandChunk(std::span(packed).first(packed.size() / 2)));
    Bytes trailing = packed;
    trailing.push_back(0);
    EXPECT_FALSE(room::expandChunk(trailing));
    EXPECT_FALSE(room::splitHistory(Bytes{1, 0, 5, 1}));
    EXPECT_FALSE(room::splitHistory(Bytes{3, 0, 1, 1}));
    EXPECT_FALSE(room::splitHistory(Bytes{1, 0, 0}));
}

// The rooms with a transport that keeps what is sent and closed.
struct Rooms : ::testing::Test {
    srv::Server s;
    std::map<srv::ConnId, std::vector<Bytes>> sent;
    std::map<srv::ConnId, std::vector<srv::Delivery>> how; // by frame, as `sent`
    std::set<srv::ConnId> closed;
    double t = 100;

    void SetUp() override {
        s.log = nullptr;
        s.send = [this](srv::ConnId id, std::span<const std::uint8_t> b, srv::Delivery d) {
            sent[id].emplace_back(b.begin(), b.end());
            how[id].push_back(d);
        };
        s.close = [this](srv::ConnId id) { closed.insert(id); };
    }
    void connect(srv::ConnId id, const std::string& address = "a") {
        srv::accept(s, id, address, t);
    }
    void from(srv::ConnId id, const Bytes& frame, srv::Delivery d = srv::Delivery::reliable) {
        srv::receive(s, id, frame, t, d);
    }
    std::vector<room::FrameType> types(srv::ConnId id) {
        std::vector<room::FrameType> out;
        for (const auto& b : sent[id])
            out.push_back(room::decodeFrame(b, room::serverFrameLimit).frame.type);
        return out;
    }
    room::Refusal lastRefusal(srv::ConnId id) {
        auto& b = sent[id].back();
        auto d = room::decodeFrame(b, room::serverFrameLimit);
        EXPECT_EQ(d.frame.type, room::FrameType::refused);
        return d.frame.refusal;
    }
    room::Code created(srv::ConnId id) {
        connect(id);
        from(id, room::encodeCreate());
        auto d = room::decodeFrame(sent[id].at(0), room::serverFrameLimit);
        EXPECT_EQ(d.frame.type, room::FrameType::created);
        return d.frame.code;
    }
};

TEST_F(Rooms, PlayersMeetAndEachGetsTheOthersMessagesAndSpectatorsBoth) {
    auto code = created(1);
    connect(2, "b");
    from(2, room::encodeJoin(code));
    connect(3, "c");
    from(3, room::encodeWatch(code));
    from(1, room::encodeGame(Bytes{10}));
    from(2, room::encodeGame(Bytes{20}));
    using T = room::FrameType;
    EXPECT_EQ(types(1), (std::vector<T>{T::created, T::start, T::relayed}));
    EXPECT_EQ(types(2), (std::vector<T>{T::start, T::relayed}));
    EXPECT_EQ(types(3), (std::vector<T>{T::watching, T::live, T::relayed, T::relayed}));
    auto d = room::decodeFrame(sent[2].back(), room::serverFrameLimit);
    EXPECT_EQ(d.frame.seat, room::Seat::first);
    EXPECT_EQ(d.frame.payload[0], 10);

    // The match ends: everyone hears why and is let go, and the code is free.
    from(2, room::encodeEnd());
    EXPECT_EQ(types(3).back(), T::ended);
    EXPECT_EQ(closed, (std::set<srv::ConnId>{1, 2, 3}));
    EXPECT_TRUE(s.rooms.empty());
    EXPECT_TRUE(s.conns.empty());
}

// A message the sender may lose reaches the other player the same way; a
// spectator, whom nobody repeats anything to, gets every one reliably,
// and so does everything the server says of its own.
TEST_F(Rooms, LatestMessagesStayLatestForThePlayerAndReliableForSpectators) {
    auto code = created(1);
    connect(2, "b");
    from(2, room::encodeJoin(code));
    connect(3, "c");
    from(3, room::encodeWatch(code));
    using D = srv::Delivery;
    from(1, room::encodeGame(Bytes{2, 1}), D::latest);
    from(2, room::encodeGame(Bytes{3, 2}), D::reliable);
    from(2, room::encodeGame(Bytes{2, 3}), D::latest);
    EXPECT_EQ(how[2], (std::vector<D>{D::reliable, D::latest}));
    EXPECT_EQ(how[1], (std::vector<D>{D::reliable, D::reliable, D::reliable, D::latest}));
    EXPECT_EQ(how[3], (std::vector<D>(5, D::reliable)));
    // In the order they came, whichever way.
    std::vector<int> seen;
    for (const auto& b : sent[3]) {
        auto d = room::decodeFrame(b, room::serverFrameLimit);
        if (d.frame.type == room::FrameType::relayed) seen.push_back(d.frame.payload[1]);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// A match of 5000 messages (several chunks), then a spectator.
void lateSpectatorGetsItAll(Rooms& f) {
    auto& s = f.s;
    auto& t = f.t;
    auto from = [&](srv::ConnId id, const Bytes& frame) { f.from(id, frame); };
    auto connect = [&](srv::ConnId id, const std::string& a) { f.connect(id, a); };
    auto code = f.created(1);
    connect(2, "b");
    from(2, room::encodeJoin(code));
    const int messages = 5000; // several chunks
    for (int i = 0; i < messages; ++i) {
        t += 1.0 / 140;
        from(i % 2 ? 2 : 1, room::encodeGame(Bytes{std::uint8_t(i), std::uint8_t(i >> 8), 0, 0}));
    }
    connect(3, "c");
    from(3, room::encodeWatch(code));
    std::vector<room::HistoryEntry> all;
    std::vector<Bytes> expanded;
    auto& got = f.sent[3];
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(room::decodeFrame(got.front(), room::serverFrameLimit).frame.type,
              room::FrameType::watching);
    EXPECT_EQ(room::decodeFrame(got.back(), room::serverFrameLimit).frame.type,
              room::FrameType::live);
    expanded.reserve(got.size());
    for (std::size_t i = 1; i + 1 < got.size(); ++i) {
        ASSERT_LE(got[i].size(), room::serverFrameLimit);
        auto d = room::decodeFrame(got[i], room::serverFrameLimit);
        ASSERT_EQ(d.frame.type, room::FrameType::history);
        auto raw = room::expandChunk(d.frame.payload);
        ASSERT_TRUE(raw);
        expanded.push_back(*raw);
        auto entries = room::splitHistory(expanded.back());
        ASSERT_TRUE(entries);
        all.insert(all.end(), entries->begin(), entries->end());
    }
    ASSERT_EQ(all.size(), std::size_t(messages));
    for (int i = 0; i < messages; ++i) {
        EXPECT_EQ(all[i].seat, i % 2 ? room::Seat::second : room::Seat::first);
        EXPECT_EQ(all[i].blob[0] | all[i].blob[1] << 8, i);
    }
    // The history is kept compressed, in memory or in the file.
    std::size_t kept = s.rooms.begin()->second.tail.capacity();
    for (const auto& c : s.rooms.begin()->second.chunks)
        kept += c.at < 0 ? c.bytes.capacity() : c.size;
    EXPECT_LT(kept, std::size_t(messages) * 7 / 2);
}

TEST_F(Rooms, ALateSpectatorGetsTheWholeHistoryInOrderThenLive) {
    lateSpectatorGetsItAll(*this);
}

// As the server keeps it: in a file, whose part a room frees as it ends.
TEST_F(Rooms, AHistoryInAFileIsReadBackWholeAndFreedWithItsRoom) {
    s.historyFile = srv::openHistoryFile(std::filesystem::temp_directory_path().string());
    if (s.historyFile < 0) GTEST_SKIP() << "no unnamed files here";
    lateSpectatorGetsItAll(*this);
    EXPECT_GT(s.historyFileBytes, 0u);
    EXPECT_LT(s.historyBytes, std::size_t(16 * 1024)); // the raw tail alone
    from(1, room::encodeEnd());
    EXPECT_EQ(s.historyFileBytes, 0u);
    EXPECT_EQ(s.historyBytes, 0u);
    struct stat st {};
    ASSERT_EQ(::fstat(s.historyFile, &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(st.st_blocks, 0) << "the ended room's blocks are still held";
    ::close(s.historyFile);
}

TEST_F(Rooms, RequestsAreRefusedWithTheirReason) {
    using R = room::Refusal;
    auto code = created(1);
    s.limits.spectatorsPerRoom = 2;
    s.limits.roomsPerAddress = 2;
    connect(2, "b");
    from(2, room::encodeJoin(code));
    room::Code other = code;
    other[0] = other[0] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::function<void(srv::ConnId)> act;
        R why;
    } cases[] = {
        {"join an unknown code", [&](auto id) { from(id, room::encodeJoin(other)); },
         R::noSuchRoom},
        {"join a full room", [&](auto id) { from(id, room::encodeJoin(code)); }, R::roomFull},
        {"watch an unknown code", [&](auto id) { from(id, room::encodeWatch(other)); },
         R::noSuchRoom},
        {"send keys outside a room", [&](auto id) { from(id, room::encodeGame(Bytes{1})); },
         R::notInRoom},
        {"end a match outside a room", [&](auto id) { from(id, room::encodeEnd()); }, R::notInRoom},
        {"speak another version",
         [&](auto id) {
             from(id, Bytes{'Z', 9, 1});
         },
         R::version},
        {"send garbage",
         [&](auto id) {
             from(id, Bytes{0xff, 0, 0, 0});
         },
         R::badFrame},
        {"send a server's frame", [&](auto id) { from(id, room::encodeLive()); }, R::badFrame},
        {"send too much", [&](auto id) { from(id, Bytes(room::clientFrameLimit + 1, 'Z')); },
         R::tooBig},
        {"create twice",
         [&](auto id) {
             from(id, room::encodeCreate());
             from(id, room::encodeCreate());
         },
         R::alreadyInRoom},
        {"watch, then send keys",
         [&](auto id) {
             from(id, room::encodeWatch(code));
             from(id, room::encodeGame(Bytes{1}));
         },
         R::notInRoom},
        {"watch a room with its spectators all there",
         [&](auto id) {
             connect(99, "t");
             from(99, room::encodeWatch(code));
             from(id, room::encodeWatch(code));
         },
         R::tooManySpectators},
        {"flood",
         [&](auto id) {
             for (int i = 0; i < 2000 && !closed.count(id); ++i)
                 from(id, room::encodePing());
         },
         R::flood},
    };
    srv::ConnId id = 10;
    connect(9, "s");
    from(9, room::encodeWatch(code));
    for (const auto& c : cases) {
        ++id;
        connect(id, "x" + std::to_string(id));
        c.act(id);
        EXPECT_TRUE(closed.count(id)) << c.what;
        EXPECT_EQ(lastRefusal(id), c.why) << c.what;
    }
    // None of it touched the room: its players still relay.
    std::size_t before = sent[2].size();
    from(1, room::encodeGame(Bytes{5}));
    EXPECT_EQ(sent[2].size(), before + 1);
    EXPECT_FALSE(closed.count(1) || closed.count(2) || closed.count(9));
}

TEST_F(Rooms, RoomsAndConnectionsPerAddressAreBounded) {
    s.limits.roomsPerAddress = 2;
    s.limits.connectionsPerAddress = 3;
    for (srv::ConnId id : {1u, 2u, 3u}) {
        connect(id, "same");
        from(id, room::encodeCreate());
    }
    EXPECT_EQ(s.rooms.size(), 2u);
    EXPECT_EQ(lastRefusal(3), room::Refusal::tooManyRooms);
    connect(4, "same");
    connect(5, "same");
    EXPECT_EQ(lastRefusal(5), room::Refusal::tooManyConnections);
    // A room that ends gives its place back.
    srv::lost(s, 1, t);
    connect(6, "same");
    from(6, room::encodeCreate());
    EXPECT_EQ(types(6).at(0), room::FrameType::created);
}

TEST_F(Rooms, SilenceAndLonelinessEndConnectionsAndRooms) {
    auto code = created(1);
    connect(2, "b"); // never asks for anything
    connect(3, "c");
    from(3, room::encodeWatch(code));
    t += s.limits.helloSeconds + 1;
    from(1, room::encodePing());
    from(3, room::encodePing());
    srv::tick(s, t);
    EXPECT_TRUE(closed.count(2));
    EXPECT_EQ(lastRefusal(2), room::Refusal::idle);
    EXPECT_FALSE(closed.count(1) || closed.count(3));
    // The creator keeps pinging, but nobody joins.
    for (double waited = 0; waited < s.limits.joinSeconds + 1; waited += 10) {
        t += 10;
        from(1, room::encodePing());
        from(3, room::encodePing());
        srv::tick(s, t);
    }
    EXPECT_TRUE(s.rooms.empty());
    auto d = room::decodeFrame(sent[3].back(), room::serverFrameLimit);
    EXPECT_EQ(d.frame.type, room::FrameType::ended);
    EXPECT_EQ(d.frame.end, room::RoomEnd::neverJoined);
}

TEST_F(Rooms, APlayerLeavingIsToldAndTheLastOneEndsTheRoom) {
    auto code = created(1);
    connect(2, "b");
    from(2, room::encodeJoin(code));
    connect(3, "c");
    from(3, room::encodeWatch(code));
    srv::lost(s, 1, t);
    EXPECT_EQ(types(2).back(), room::FrameType::gone);
    EXPECT_EQ(types(3).back(), room::FrameType::gone);
    EXPECT_EQ(s.rooms.size(), 1u);
    srv::lost(s, 2, t);
    EXPECT_TRUE(s.rooms.empty());
    EXPECT_EQ(types(3).back(), room::FrameType::ended);
    EXPECT_TRUE(closed.count(3));
}

TEST_F(Rooms, AKeptDemoIsTheRoomsStreamAndNothingElseOutlivesIt) {
    auto dir = std::filesystem::temp_directory_path() / ("zaxdemos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    s.limits.demoDir = dir.string();
    auto code = created(1);
    connect(2, "b");
    from(2, room::encodeJoin(code));
    Bytes expected;
    for (int i = 0; i < 3000; ++i) {
        Bytes blob{std::uint8_t(i), std::uint8_t(i >> 8)};
        room::appendHistory(expected, i % 2 ? room::Seat::second : room::Seat::first, blob);
        t += 1.0 / 140;
        from(i % 2 ? 2 : 1, room::encodeGame(blob));
    }
    from(1, room::encodeEnd());
    auto file = dir / (std::string(code.begin(), code.end()) + ".zxr");
    std::ifstream in(file, std::ios::binary);
    Bytes kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

} // namespace server_rooms_test
