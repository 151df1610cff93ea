/*
 * Keeps the server's connections and rooms without touching a socket: the caller passes in ids,
 * bytes and the time, and answers leave through the s.send and s.close callbacks. A connection
 * enters by accept; receive then decodes its frames and creates, joins, watches or feeds a room. A
 * game message is recorded before it is passed on, so that a later spectator can be sent the match
 * from its start. Refusals, losses, timeouts and shutdown end in drop, which takes the connection
 * out of s.conns. The caller runs tick for the time limits, and flushed after sending, to measure
 * latency.
 */
#include "rooms.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zax::server {

namespace {

using room::FrameType;
using room::Refusal;
using room::RoomEnd;
using room::Seat;

// Raw bytes gathered in a room's tail before they become a chunk. The check follows the append, so
// a chunk can cover more: a tail of 8190 bytes that grows by 20 is cut at 8210.
constexpr std::size_t chunkTarget = 8 * 1024;
// Chunks start on a block of the file, so that a room that ends frees
// whole blocks.
constexpr std::int64_t fileBlock = 4096;
// 65536 floats, so the ring of latencies stays at 256 KiB however long the server runs.
constexpr std::size_t latencySamples = 1 << 16;

// The code as text serves as the key in s.rooms, as the room's name in the log and as the demo's
// file name.
std::string key(const room::Code& code) {
    return std::string(code.begin(), code.end());
}

void logLine(Server& s, const char* event, const std::string& roomKey, const std::string& detail) {
    if (!s.log) return;
    std::fprintf(s.log, "room %s %s%s%s\n", roomKey.c_str(), event, detail.empty() ? "" : " ",
                 detail.c_str());
    std::fflush(s.log);
}

void sendTo(Server& s, ConnId id, const std::vector<std::uint8_t>& frame,
            Delivery delivery = Delivery::reliable) {
    // Id 0 marks an empty seat, so callers can send to the other player without checking that
    // there is one.
    if (id != 0) s.send(id, frame, delivery);
}

// Forgets a connection and asks the transport to end it.
void drop(Server& s, ConnId id) {
    // Dropping an id twice is harmless. The connection leaves s.conns before s.close runs, so a
    // call back from the transport finds it gone.
    auto it = s.conns.find(id);
    if (it == s.conns.end()) return;
    if (--s.connsByAddress[it->second.address] <= 0) s.connsByAddress.erase(it->second.address);
    s.conns.erase(it);
    s.close(id);
}

// A chunk with a negative position holds its own bytes; others are read from the history file. A
// short read counts as failure, because a truncated chunk would not expand to the messages it
// stands for.
std::optional<std::vector<std::uint8_t>> chunkBytes(const Server& s, const Chunk& c) {
    if (c.at < 0) return c.bytes;
    std::vector<std::uint8_t> bytes(c.size);
    if (::pread(s.historyFile, bytes.data(), c.size, c.at) != static_cast<ssize_t>(c.size))
        return std::nullopt;
    return bytes;
}

void forgetHistory(Server& s, Room& r) {
    // The same sum that record last added for this room; the two must change together or the total
    // drifts.
    s.historyBytes -= r.chunkBytes + r.tail.capacity();
    for (const auto& c : r.chunks) {
        if (c.at < 0) continue;
        // Chunks start on block boundaries, so the hole may cover the padding after this one
        // without touching the next: a chunk of 5000 bytes frees 8192. The file keeps its size,
        // and the other chunks their positions.
        s.historyFileBytes -= c.size;
        ::fallocate(s.historyFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, c.at,
                    (c.size + fileBlock - 1) / fileBlock * fileBlock);
    }
}

// Writes the history expanded and in order, the chunks and then the tail. It goes to a .part file,
// renamed after its stream has closed, so the final name does not appear while writing is under
// way. It must run before forgetHistory, which frees the chunks in the file.
void keepDemo(Server& s, Room& r, const std::string& k) {
    if (s.limits.demoDir.empty() || r.messages == 0) return;
    namespace fs = std::filesystem;
    fs::path dir(s.limits.demoDir);
    fs::path file = dir / (k + ".zxr"), part = dir / (k + ".zxr.part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        for (const auto& c : r.chunks) {
            auto bytes = chunkBytes(s, c);
            auto raw = bytes ? room::expandChunk(*bytes) : std::nullopt;
            // With the failbit set the later writes do nothing, and the check below rejects the
            // demo: one unreadable chunk spoils the whole.
            if (!raw) out.setstate(std::ios::failbit);
            if (raw) out.write(reinterpret_cast<const char*>(raw->data()), raw->size());
        }
        out.write(reinterpret_cast<const char*>(r.tail.data()), r.tail.size());
        if (!out) {
            logLine(s, "demo-failed", k, part.string());
            std::error_code ec;
            fs::remove(part, ec);
            return;
        }
    }
    std::error_code ec;
    fs::rename(part, file, ec);
    logLine(s, ec ? "demo-failed" : "demo-kept", k, file.string());
}

void endRoom(Server& s, const std::string& k, RoomEnd why) {
    auto it = s.rooms.find(k);
    if (it == s.rooms.end()) return;
    // The room leaves the map before anything is sent, so a connection lost during the sends below
    // finds no room to leave and cannot end this one again.
    Room r = std::move(it->second);
    s.rooms.erase(it);
    if (--s.roomsByAddress[r.creatorAddress] <= 0) s.roomsByAddress.erase(r.creatorAddress);
    keepDemo(s, r, k);
    forgetHistory(s, r);
    logLine(s, "ended", k,
            std::string(room::roomEndText(why)) + ", " + std::to_string(r.messages) + " messages");
    auto frame = room::encodeEnded(why);
    // The ids are copied and k is not used past this point: k may refer to the roomKey of a
    // connection that the loop drops.
    std::vector<ConnId> everyone(r.spectators);
    for (ConnId p : r.players)
        if (p) everyone.push_back(p);
    for (ConnId id : everyone) {
        sendTo(s, id, frame);
        drop(s, id);
    }
}

// A connection leaves its room; the room ends when no player is left.
void leaveRoom(Server& s, Conn& c) {
    // Callers drop the connection afterwards, so its role and seat stay as they were.
    if (c.roomKey.empty()) return;
    auto it = s.rooms.find(c.roomKey);
    std::string k = c.roomKey;
    c.roomKey.clear();
    if (it == s.rooms.end()) return;
    Room& r = it->second;
    if (c.role == Role::spectator) {
        std::erase(r.spectators, c.id);
        logLine(s, "spectator-left", k, std::to_string(r.spectators.size()) + " watching");
        return;
    }
    int seat = c.seat == Seat::first ? 0 : 1;
    // Emptied before endRoom can run, so that endRoom does not drop the connection that is
    // leaving; the caller still holds it and does that itself. The joined flag stays set, so a
    // seat left in a started match is not given to a newcomer.
    r.players[seat] = 0;
    logLine(s, "player-left", k, "seat " + std::to_string(seat + 1));
    if (!r.players[0] && !r.players[1]) {
        endRoom(s, k, RoomEnd::playersGone);
        return;
    }
    auto gone = room::encodeGone(c.seat);
    sendTo(s, r.players[1 - seat], gone);
    for (ConnId id : r.spectators)
        sendTo(s, id, gone);
}

void record(Server& s, Room& r, Seat seat, std::span<const std::uint8_t> blob) {
    // Taken out here and added back at the end, because both the tail's capacity and chunkBytes
    // can change in between.
    s.historyBytes -= r.chunkBytes + r.tail.capacity();
    room::appendHistory(r.tail, seat, blob);
    ++r.messages;
    if (r.tail.size() >= chunkTarget) {
        Chunk c;
        c.bytes = room::compressChunk(r.tail);
        c.size = static_cast<std::uint32_t>(c.bytes.size());
        // After a failed or short write historyEnd has not moved, so the next chunk is written
        // over the remains.
        if (s.historyFile >= 0 && ::pwrite(s.historyFile, c.bytes.data(), c.size, s.historyEnd) ==
                                      static_cast<ssize_t>(c.size)) {
            c.at = s.historyEnd;
            s.historyEnd += (c.size + fileBlock - 1) / fileBlock * fileBlock;
            s.historyFileBytes += c.size;
            std::vector<std::uint8_t>().swap(c.bytes); // its capacity too
        } else {
            // No file, or it is full: the chunk stays here.
            c.bytes.shrink_to_fit();
            r.chunkBytes += c.size;
        }
        r.chunks.push_back(std::move(c));
        r.tail.clear();
        r.tail.shrink_to_fit();
    }
    s.historyBytes += r.chunkBytes + r.tail.capacity();
}

// False when part of it cannot be read back.
bool sendHistory(Server& s, ConnId id, const Room& r) {
    // All chunks are read before the first frame goes out, so a failure leaves the spectator
    // without half a history.
    std::vector<std::vector<std::uint8_t>> all;
    all.reserve(r.chunks.size());
    for (const auto& c : r.chunks) {
        auto bytes = chunkBytes(s, c);
        if (!bytes) return false;
        all.push_back(std::move(*bytes));
    }
    sendTo(s, id, room::encodeWatching());
    for (const auto& c : all)
        sendTo(s, id, room::encodeHistory(c));
    // The tail is compressed for this spectator alone and stays open in the room. Messages relayed
    // later follow the live frame, so none is missed or repeated.
    if (!r.tail.empty()) sendTo(s, id, room::encodeHistory(room::compressChunk(r.tail)));
    sendTo(s, id, room::encodeLive());
    return true;
}

// A token bucket. With a rate of 50 and a burst of 100, a full bucket passes 100 messages at once,
// the last leaving 0 tokens; the next makes it -1 and fails. A quiet second brings back 50, and
// the burst is the ceiling.
bool withinRate(Server& s, Conn& c, double now) {
    c.tokens =
        std::min(s.limits.messageBurst, c.tokens + (now - c.tokensAt) * s.limits.messagesPerSecond);
    c.tokensAt = now;
    c.tokens -= 1;
    return c.tokens >= 0;
}

void create(Server& s, Conn& c, double now) {
    if (s.rooms.size() >= s.limits.rooms) return refuseAndClose(s, c.id, Refusal::serverFull, now);
    if (s.roomsByAddress[c.address] >= s.limits.roomsPerAddress)
        return refuseAndClose(s, c.id, Refusal::tooManyRooms, now);
    // A code already in use, or none from the generator, costs one of eight tries. Taking a used
    // code would overwrite a running room.
    std::optional<room::Code> code;
    for (int tries = 0; tries < 8 && !code; ++tries) {
        code = room::randomCode();
        if (code && s.rooms.count(key(*code))) code.reset();
    }
    if (!code) return refuseAndClose(s, c.id, Refusal::serverFull, now);
    std::string k = key(*code);
    Room& r = s.rooms[k];
    r.code = *code;
    r.players[0] = c.id;
    r.creatorAddress = c.address;
    r.created = now;
    ++s.roomsByAddress[c.address];
    ++s.roomsMade;
    c.role = Role::player;
    c.seat = Seat::first;
    c.roomKey = k;
    logLine(s, "created", k, "by " + c.address);
    sendTo(s, c.id, room::encodeCreated(*code));
}

void join(Server& s, Conn& c, const room::Code& code, double now) {
    auto it = s.rooms.find(key(code));
    if (it == s.rooms.end()) return refuseAndClose(s, c.id, Refusal::noSuchRoom, now);
    Room& r = it->second;
    // A room not yet joined still has its creator, since a creator who leaves alone ends it. So
    // seat one is filled when the second player arrives.
    if (r.joined) return refuseAndClose(s, c.id, Refusal::roomFull, now);
    r.players[1] = c.id;
    r.joined = true;
    c.role = Role::player;
    c.seat = Seat::second;
    c.roomKey = it->first;
    logLine(s, "joined", it->first, "by " + c.address);
    sendTo(s, r.players[0], room::encodeStart(Seat::first));
    sendTo(s, c.id, room::encodeStart(Seat::second));
}

void watch(Server& s, Conn& c, const room::Code& code, double now) {
    auto it = s.rooms.find(key(code));
    if (it == s.rooms.end()) return refuseAndClose(s, c.id, Refusal::noSuchRoom, now);
    Room& r = it->second;
    if (static_cast<int>(r.spectators.size()) >= s.limits.spectatorsPerRoom)
        return refuseAndClose(s, c.id, Refusal::tooManySpectators, now);
    // Added before the history is sent, so that a failure below can go through refuseAndClose,
    // which takes the spectator out again.
    r.spectators.push_back(c.id);
    c.role = Role::spectator;
    c.roomKey = it->first;
    logLine(s, "spectator-joined", it->first,
            std::to_string(r.spectators.size()) + " watching, " + std::to_string(r.messages) +
                " messages of history");
    if (!sendHistory(s, c.id, r)) {
        // Without its whole history a spectator would show another match.
        logLine(s, "history-unreadable", it->first, "");
        refuseAndClose(s, c.id, Refusal::serverFull, now);
    }
}

void relay(Server& s, Conn& c, std::span<const std::uint8_t> blob, double now, Delivery delivery) {
    auto it = s.rooms.find(c.roomKey);
    if (it == s.rooms.end()) return;
    Room& r = it->second;
    // Recorded even when the other seat is empty, so the history does not depend on who was there
    // to receive it.
    record(s, r, c.seat, blob);
    auto frame = room::encodeRelayed(c.seat, blob);
    sendTo(s, r.players[c.seat == Seat::first ? 1 : 0], frame, delivery);
    // Spectators get the frame reliably even when the player's copy may be lost.
    for (ConnId id : r.spectators)
        sendTo(s, id, frame);
    // The time of receipt waits here until flushed turns it into a latency.
    s.unflushed.push_back(now);
    ++s.relayed;
}

} // namespace

bool accept(Server& s, ConnId id, const std::string& address, double now) {
    Conn c;
    c.id = id;
    c.address = address;
    c.opened = c.heard = c.tokensAt = now;
    c.tokens = s.limits.messageBurst;
    // Both limits are tested before the newcomer is counted, yet it is entered even when over
    // them: refuseAndClose needs the entry to send the reason and to undo the count.
    bool full = s.conns.size() >= s.limits.connections;
    bool crowded = s.connsByAddress[address] >= s.limits.connectionsPerAddress;
    s.conns[id] = c;
    ++s.connsByAddress[address];
    if (full || crowded) {
        refuseAndClose(s, id, full ? Refusal::serverFull : Refusal::tooManyConnections, now);
        return false;
    }
    return true;
}

void refuseAndClose(Server& s, ConnId id, Refusal why, double now) {
    auto it = s.conns.find(id);
    if (it == s.conns.end()) return;
    ++s.refusals;
    if (s.log)
        std::fprintf(s.log, "refused %s: %s\n", it->second.address.c_str(),
                     std::string(room::refusalText(why)).c_str());
    sendTo(s, id, room::encodeRefused(why));
    // Leaving comes before dropping, because it reads the room, role and seat from the connection.
    leaveRoom(s, it->second);
    (void)now;
    drop(s, id);
}

// The transport may report the same loss twice, once when a queue overflows and again when the
// socket closes; the second call finds nothing.
void lost(Server& s, ConnId id, double) {
    auto it = s.conns.find(id);
    if (it == s.conns.end()) return;
    leaveRoom(s, it->second);
    drop(s, id);
}

void receive(Server& s, ConnId id, std::span<const std::uint8_t> bytes, double now,
             Delivery delivery) {
    auto it = s.conns.find(id);
    if (it == s.conns.end()) return;
    Conn& c = it->second;
    // Any frame, a ping included, counts as a sign of life against the idle limit. Each also costs
    // a token, before it is decoded.
    c.heard = now;
    if (!withinRate(s, c, now)) return refuseAndClose(s, id, Refusal::flood, now);
    auto d = room::decodeFrame(bytes, room::clientFrameLimit);
    switch (d.error) {
    case room::DecodeError::none: break;
    case room::DecodeError::version: return refuseAndClose(s, id, Refusal::version, now);
    case room::DecodeError::size: return refuseAndClose(s, id, Refusal::tooBig, now);
    default: return refuseAndClose(s, id, Refusal::badFrame, now);
    }
    const room::Frame& f = d.frame;
    bool inRoom = !c.roomKey.empty();
    switch (f.type) {
    case FrameType::create:
        if (inRoom) return refuseAndClose(s, id, Refusal::alreadyInRoom, now);
        return create(s, c, now);
    case FrameType::join:
        if (inRoom) return refuseAndClose(s, id, Refusal::alreadyInRoom, now);
        return join(s, c, f.code, now);
    case FrameType::watch:
        if (inRoom) return refuseAndClose(s, id, Refusal::alreadyInRoom, now);
        return watch(s, c, f.code, now);
    case FrameType::game:
        // A spectator's keys go nowhere: it is refused, not relayed.
        if (c.role != Role::player) return refuseAndClose(s, id, Refusal::notInRoom, now);
        return relay(s, c, f.payload, now, delivery);
    case FrameType::end:
        if (c.role != Role::player) return refuseAndClose(s, id, Refusal::notInRoom, now);
        // Either player can end the match for all. This drops c too, so nothing may use it
        // afterwards.
        return endRoom(s, c.roomKey, RoomEnd::matchOver);
    case FrameType::ping: return sendTo(s, id, room::encodePong());
    default: return refuseAndClose(s, id, Refusal::badFrame, now);
    }
}

void tick(Server& s, double now) {
    // Ids are gathered first, since refusing erases from the map being walked. One refusal can end
    // a room and drop others on the list; refuseAndClose ignores those.
    std::vector<std::pair<ConnId, Refusal>> late;
    for (const auto& [id, c] : s.conns) {
        // Pings do not extend this limit: it runs from the opening until the connection is in a
        // room.
        if (c.roomKey.empty() && now - c.opened > s.limits.helloSeconds)
            late.push_back({id, Refusal::idle});
        else if (now - c.heard > s.limits.idleSeconds)
            late.push_back({id, Refusal::idle});
    }
    for (auto [id, why] : late)
        refuseAndClose(s, id, why, now);
    std::vector<std::string> lonely;
    for (const auto& [k, r] : s.rooms)
        if (!r.joined && now - r.created > s.limits.joinSeconds) lonely.push_back(k);
    for (const auto& k : lonely)
        endRoom(s, k, RoomEnd::neverJoined);
}

void stop(Server& s, double) {
    std::vector<std::string> all;
    // Rooms go first, so that their members are told why; connections outside a room are then
    // closed without a frame.
    for (const auto& [k, r] : s.rooms)
        all.push_back(k);
    for (const auto& k : all)
        endRoom(s, k, RoomEnd::serverStopping);
    std::vector<ConnId> rest;
    for (const auto& [id, c] : s.conns)
        rest.push_back(id);
    for (ConnId id : rest)
        drop(s, id);
}

void flushed(Server& s, double now) {
    if (s.latency.size() < latencySamples) s.latency.reserve(latencySamples);
    for (double t : s.unflushed) {
        float us = static_cast<float>((now - t) * 1e6);
        if (s.latency.size() < latencySamples)
            s.latency.push_back(us);
        else
            s.latency[s.latencyNext] = us;
        // It advances while the vector fills as well, so after 65536 samples it is back at 0, the
        // oldest, which is the next to be overwritten.
        s.latencyNext = (s.latencyNext + 1) % latencySamples;
    }
    s.unflushed.clear();
}

// The file has no name in the directory and disappears when it is closed. On failure this returns
// -1 with errno set, and record then keeps chunks in memory.
int openHistoryFile(const std::string& dir) {
    return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

LatencyFigures latencyFigures(const Server& s) {
    LatencyFigures f;
    f.samples = s.latency.size();
    if (s.latency.empty()) return f;
    // A copy, because nth_element reorders it and the ring relies on its order to find the oldest
    // sample.
    std::vector<float> v(s.latency);
    auto at = [&](double q) {
        // Rounds down: with 10 samples p99 is index 8, the second largest, and the median is index
        // 4.
        auto n = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
        std::nth_element(v.begin(), v.begin() + static_cast<long>(n), v.end());
        return static_cast<double>(v[n]);
    };
    f.medianUs = at(0.5);
    f.p99Us = at(0.99);
    f.maxUs = *std::max_element(v.begin(), v.end());
    return f;
}

std::string statsLine(const Server& s) {
    std::size_t players = 0, spectators = 0;
    // Connections that are in no room yet appear in the total but in neither count.
    for (const auto& [id, c] : s.conns) {
        if (c.role == Role::player) ++players;
        if (c.role == Role::spectator) ++spectators;
    }
    auto l = latencyFigures(s);
    char line[256];
    std::snprintf(line, sizeof line,
                  "stats rooms %zu connections %zu players %zu spectators %zu relayed %llu "
                  "history-kb %zu file-kb %llu refused %llu latency-us median %.1f p99 %.1f max "
                  "%.1f (%zu samples)",
                  s.rooms.size(), s.conns.size(), players, spectators,
                  static_cast<unsigned long long>(s.relayed), s.historyBytes / 1024,
                  static_cast<unsigned long long>(s.historyFileBytes / 1024),
                  static_cast<unsigned long long>(s.refusals), l.medianUs, l.p99Us, l.maxUs,
                  l.samples);
    return line;
}

} // namespace zax::server
