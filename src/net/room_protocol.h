#pragma once
// The room server's framing: how a client asks for a room, joins one or
// watches one, and how the server wraps the players' game messages. The
// game messages themselves are the lockstep protocol's; the server relays
// them as opaque, bounded blobs.
//
// Every frame: 'Z', the framing version, a type byte, then the payload.
//   client -> server  create | join CODE | watch CODE | game BLOB | end | ping
//   server -> client  created CODE | start SEAT | watching | history CHUNK |
//                     live | game SEAT BLOB | gone SEAT | ended WHY |
//                     refused WHY TEXT | pong
// A room's history is its game messages in order, each as
// [seat][length, 2 bytes big-endian][blob]; a late spectator receives it as
// zlib-compressed chunks and then `live`, after which it gets `game` frames.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zax::room {

constexpr std::uint8_t frameMagic = 'Z';
constexpr std::uint8_t framingVersion = 1;
constexpr std::size_t headerSize = 3;
// The largest game message a player may send, and the largest frame of
// any kind a client accepts (history chunks are the big ones).
constexpr std::size_t gameBlobLimit = 1024;
constexpr std::size_t clientFrameLimit = headerSize + gameBlobLimit + 8;
constexpr std::size_t serverFrameLimit = 64 * 1024;
// A chunk of history expands to at most this many bytes.
constexpr std::size_t historyChunkLimit = 16 * 1024;

// A room code: 40 random bits as 8 characters of Crockford's base 32,
// shown as two groups of four ("K7QM-4XRT").
constexpr std::size_t codeChars = 8;
using Code = std::array<char, codeChars>;

enum class FrameType : std::uint8_t {
    // client -> server
    create = 1,
    join = 2,
    watch = 3,
    game = 4,
    end = 5,
    ping = 6,
    // server -> client
    created = 32,
    start = 33,
    watching = 34,
    history = 35,
    live = 36,
    relayed = 37,
    gone = 38,
    ended = 39,
    refused = 40,
    pong = 41,
};

// Why the server refused a request or dropped a connection.
enum class Refusal : std::uint8_t {
    badFrame = 1,
    version = 2,
    noSuchRoom = 3,
    roomFull = 4,
    tooManyRooms = 5,
    tooManySpectators = 6,
    serverFull = 7,
    flood = 8,
    tooBig = 9,
    idle = 10,
    notInRoom = 11,
    alreadyInRoom = 12,
    slowReader = 13,
    tooManyConnections = 14,
};

// Why a room ended.
enum class RoomEnd : std::uint8_t {
    matchOver = 1,
    playersGone = 2,
    neverJoined = 3,
    serverStopping = 4,
};

// Player seats in a room; spectators have none.
enum class Seat : std::uint8_t { none = 0, first = 1, second = 2 };

struct Frame {
    FrameType type = FrameType::ping;
    Code code{};                           // created, join, watch
    Seat seat = Seat::none;                // start, relayed, gone
    Refusal refusal = Refusal::badFrame;   // refused
    RoomEnd end = RoomEnd::matchOver;      // ended
    std::span<const std::uint8_t> payload; // game, relayed, history (into the input)
    std::string_view text;                 // refused (into the input)
};

enum class DecodeError : std::uint8_t { none, tooShort, magic, version, type, size, field };

struct Decoded {
    DecodeError error = DecodeError::none;
    Frame frame;
};

// Reads one frame of at most `limit` bytes; the spans in the frame point
// into `bytes`. Never reads past `bytes`, never allocates.
Decoded decodeFrame(std::span<const std::uint8_t> bytes, std::size_t limit);

std::vector<std::uint8_t> encodeCreate();
std::vector<std::uint8_t> encodeJoin(const Code& code);
std::vector<std::uint8_t> encodeWatch(const Code& code);
std::vector<std::uint8_t> encodeGame(std::span<const std::uint8_t> blob);
std::vector<std::uint8_t> encodeEnd();
std::vector<std::uint8_t> encodePing();
std::vector<std::uint8_t> encodeCreated(const Code& code);
std::vector<std::uint8_t> encodeStart(Seat seat);
std::vector<std::uint8_t> encodeWatching();
std::vector<std::uint8_t> encodeHistory(std::span<const std::uint8_t> compressed);
std::vector<std::uint8_t> encodeLive();
std::vector<std::uint8_t> encodeRelayed(Seat seat, std::span<const std::uint8_t> blob);
std::vector<std::uint8_t> encodeGone(Seat seat);
std::vector<std::uint8_t> encodeEnded(RoomEnd why);
std::vector<std::uint8_t> encodeRefused(Refusal why);
std::vector<std::uint8_t> encodePong();

// The words a player reads for a refusal or a room's end.
std::string_view refusalText(Refusal why);
std::string_view roomEndText(RoomEnd why);

// A fresh code from the system's random source; nothing when it fails.
std::optional<Code> randomCode();
// The code as shown to players: "K7QM-4XRT".
std::string showCode(const Code& code);
// Reads a code as a player types it: any case, with or without the dash
// or blanks; O is read as 0 and I, L as 1, as Crockford's alphabet says.
std::optional<Code> parseCode(std::string_view typed);

// One message of a room's history.
struct HistoryEntry {
    Seat seat = Seat::none;
    std::span<const std::uint8_t> blob;
};
void appendHistory(std::vector<std::uint8_t>& out, Seat seat, std::span<const std::uint8_t> blob);
// Splits a decompressed history chunk; nothing when it is malformed.
std::optional<std::vector<HistoryEntry>> splitHistory(std::span<const std::uint8_t> chunk);
// zlib, bounded: nothing when the data does not expand to at most
// historyChunkLimit bytes.
std::vector<std::uint8_t> compressChunk(std::span<const std::uint8_t> raw);
std::optional<std::vector<std::uint8_t>> expandChunk(std::span<const std::uint8_t> compressed);

} // namespace zax::room
