#pragma once
// The room server's rooms, apart from any transport: connections arrive,
// send frames and leave; rooms are made, joined, watched and ended; frames
// go out through the two procedures the transport supplies. Everything runs
// on one thread, driven by the transports' events and a periodic tick.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/room_protocol.h"
#include "net/transport.h"

namespace zax::server {

using ConnId = std::uint32_t;
using net::Delivery;

struct Limits {
    std::size_t connections = 4000;       // all connections together
    std::size_t rooms = 2000;             // all rooms together
    int connectionsPerAddress = 64;       // open connections from one address
    int roomsPerAddress = 4;              // open rooms created from one address
    int spectatorsPerRoom = 16;           //
    double messagesPerSecond = 250;       // sustained, per connection
    double messageBurst = 500;            // messages at once, per connection
    double helloSeconds = 10;             // from connecting to being in a room
    double idleSeconds = 30;              // the longest silence of a connection
    double joinSeconds = 900;             // a room waiting for its second player
    std::size_t sendQueueBytes = 4 << 20; // unsent bytes for one connection
    std::string demoDir;                  // where rooms' key streams are kept; empty: nowhere
};

enum class Role : std::uint8_t { none, player, spectator };

struct Conn {
    ConnId id = 0;
    std::string address;
    Role role = Role::none;
    room::Seat seat = room::Seat::none;
    std::string roomKey; // the room's code as text; empty outside a room
    double opened = 0, heard = 0;
    double tokens = 0, tokensAt = 0;
};

// A closed part of a room's history, zlib-compressed: in the server's
// history file when it has one, else in memory.
struct Chunk {
    std::vector<std::uint8_t> bytes; // in memory
    std::int64_t at = -1;            // where in the file; -1: in memory
    std::uint32_t size = 0;
};

struct Room {
    room::Code code{};
    ConnId players[2] = {0, 0}; // by seat; 0 when empty
    bool joined = false;        // the second player has come
    std::vector<ConnId> spectators;
    std::string creatorAddress;
    double created = 0;
    // The game messages so far: closed chunks compressed, the rest raw.
    std::vector<Chunk> chunks;
    std::vector<std::uint8_t> tail;
    std::size_t messages = 0;
    std::size_t chunkBytes = 0; // of the chunks in memory
};

struct Server {
    Limits limits;
    // Supplied by the transports: queue a frame for a connection, and end a
    // connection once what is queued for it has gone (the server forgets it
    // at once and never hears of it again). A `latest` frame may be lost or
    // overtaken; a transport that has no such thing sends it reliably.
    std::function<void(ConnId, std::span<const std::uint8_t>, Delivery)> send;
    std::function<void(ConnId)> close;
    std::FILE* log = stderr;

    std::unordered_map<ConnId, Conn> conns;
    std::unordered_map<std::string, Room> rooms;
    std::unordered_map<std::string, int> connsByAddress, roomsByAddress;

    // Relay latency: receive times of frames relayed since the last flush,
    // and the most recent samples in microseconds.
    std::vector<double> unflushed;
    std::vector<float> latency;
    std::size_t latencyNext = 0;
    std::uint64_t relayed = 0, roomsMade = 0, refusals = 0;
    // A room's history grows with its match, a few kilobytes a minute
    // compressed, and is read only when a spectator comes: the closed
    // chunks go to this file (unlinked, so it ends with the server; a room
    // that ends frees its part). -1: they stay in memory.
    int historyFile = -1;
    std::int64_t historyEnd = 0;
    std::size_t historyBytes = 0;       // in memory, all rooms together
    std::uint64_t historyFileBytes = 0; // in the file, rooms still open
};

// An unlinked file in `dir` for the rooms' history; -1 when there is none.
int openHistoryFile(const std::string& dir);

// A new connection; false when it was refused (and is already closed).
bool accept(Server& s, ConnId id, const std::string& address, double now);
// A frame from a connection. A game message that came as `latest` goes to
// the other player the same way; spectators get every message reliably,
// since nothing repeats a message to them.
void receive(Server& s, ConnId id, std::span<const std::uint8_t> bytes, double now,
             Delivery delivery = Delivery::reliable);
// The transport lost the connection, or refuses it for its own reason.
void lost(Server& s, ConnId id, double now);
void refuseAndClose(Server& s, ConnId id, room::Refusal why, double now);
// Timeouts; call a few times a second.
void tick(Server& s, double now);
// Every room ends, every connection closes.
void stop(Server& s, double now);
// The transports have handed everything queued to the system.
void flushed(Server& s, double now);

struct LatencyFigures {
    std::size_t samples = 0;
    double medianUs = 0, p99Us = 0, maxUs = 0;
};
LatencyFigures latencyFigures(const Server& s);
std::string statsLine(const Server& s);

} // namespace zax::server
