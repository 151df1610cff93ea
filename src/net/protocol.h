#pragma once
// The messages two copies of the game exchange in network play, and their
// wire form. Lockstep play sends only keys: each side tells the other which
// keys it gives at each sync point (a key read, or a turn of a wait for a
// key), so both run the same program on the same seed with the same keys.
//
// Every message is one packet: a type byte, then fixed fields, all
// integers little-endian. The decoder is strict: a packet of the wrong
// length, an unknown type, a count or a value out of range is refused
// whole, and nothing in a packet sizes an allocation beyond the limits here.
//
//   hello  1  u16 protocol, u8 role (1 host, 2 guest), u8 length + version
//             text (printable, at most 32), u64 data hash, u64 seed and
//             u8 delay (the host's; a guest sends 0 and 1)
//   keys   2  u32 horizon, u16 span (horizon - from), u32 ack, u32
//             delayFrom, u8 delay, u8 count, count x (u16 step - from,
//             u8 code, u8 scan)
//   hash   3  u32 step, u64 state hash
//   bye    4  u8 reason, u32 step
//   ping   5  u64 stamp
//   pong   6  u64 stamp (the ping's, echoed)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zax::net {

constexpr std::uint16_t protocolVersion = 1;
// No packet is larger; a transport drops anything bigger unread.
constexpr std::size_t maxMessageSize = 512;
constexpr std::size_t maxVersionLength = 32;
// Keys one message may carry; a sender with more sends them in turn.
constexpr std::size_t maxKeysPerMessage = 64;
// The latest sync point a message may name, as a demo's last key read.
constexpr std::uint32_t maxStep = 2147483647u;
// How many sync points one keys message may cover.
constexpr std::uint32_t maxSpan = 4096;
constexpr int minDelay = 1;
constexpr int maxDelay = 60;

enum class Role : std::uint8_t { host = 1, guest = 2 };

enum class ByeReason : std::uint8_t {
    quit = 1,            // the program ended by itself (the menu's quit)
    escape = 2,          // a player pressed Esc
    closed = 3,          // the window was closed
    timeout = 4,         // nothing from the other side for too long
    versionMismatch = 5, // another game or protocol version
    dataMismatch = 6,    // other game files (levels, pictures, settings)
    stateMismatch = 7,   // the two games drifted apart
    protocolError = 8,   // a message that could not be decoded or made no sense
    forbiddenKeys = 9,   // keys the guest may not send
    flood = 10,          // far more messages than play needs
    busy = 11,           // the host has its player already
};
constexpr ByeReason lastByeReason = ByeReason::busy;

// A key as the game's queue holds it: a character, or 0 and a scan code.
struct NetKey {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    bool operator==(const NetKey&) const = default;
};

struct Hello {
    std::uint16_t protocol = protocolVersion;
    Role role = Role::host;
    std::string gameVersion;
    std::uint64_t dataHash = 0;
    std::uint64_t seed = 0;
    std::uint8_t delay = minDelay; // in sync points, from the first
    bool operator==(const Hello&) const = default;
};

struct StepKey {
    std::uint32_t step = 0;
    NetKey key;
    bool operator==(const StepKey&) const = default;
};

// The sender's keys at sync points from..horizon are exactly `keys` (in
// order, steps not decreasing); it has the receiver's keys up to `ack`; the
// delay in sync points in force from `delayFrom` on is `delay`.
struct Keys {
    std::uint32_t horizon = 0;
    std::uint32_t from = 0;
    std::uint32_t ack = 0;
    std::uint32_t delayFrom = 0;
    std::uint8_t delay = minDelay;
    std::vector<StepKey> keys;
    bool operator==(const Keys&) const = default;
};

struct StateHash {
    std::uint32_t step = 0;
    std::uint64_t hash = 0;
    bool operator==(const StateHash&) const = default;
};

// The sender ends the match after its sync point `step`.
struct Bye {
    ByeReason reason = ByeReason::quit;
    std::uint32_t step = 0;
    bool operator==(const Bye&) const = default;
};

struct Ping {
    std::uint64_t stamp = 0;
    bool operator==(const Ping&) const = default;
};
struct Pong {
    std::uint64_t stamp = 0;
    bool operator==(const Pong&) const = default;
};

using Message = std::variant<Hello, Keys, StateHash, Bye, Ping, Pong>;

std::vector<std::uint8_t> encode(const Message& message);

// The message, or nothing with the reason in `error`.
std::optional<Message> decode(const std::uint8_t* data, std::size_t size, std::string& error);

// What a player reads for each reason.
const char* byeText(ByeReason reason);

} // namespace zax::net
