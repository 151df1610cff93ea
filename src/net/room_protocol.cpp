/*
 * Builds and reads the room server's frames, and makes the room codes and history chunks they
 * carry. Each encoder starts from one header helper and appends its fields, while decodeFrame
 * checks the header first and then the payload by type, filling just the fields that type uses.
 * History goes through two layers: appendHistory packs entries into a raw chunk and compressChunk
 * shrinks it, then the reader calls expandChunk before splitHistory. Nothing here keeps state
 * between calls, so the order of frames is left to the callers.
 */
#include "net/room_protocol.h"

#include <sys/random.h>
#include <zlib.h>

#include <cerrno>

namespace zax::room {

namespace {

// Crockford's base 32: no I, L, O or U, so nothing reads as another sign.
constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Counts the text alone, without the reason byte before it. The sentences in refusalText must stay
// within it, or decodeFrame refuses the frame that encodeRefused builds.
constexpr std::size_t refusalTextLimit = 200;

// `extra` only reserves room for the payload; the result is always the three header bytes, and the
// caller appends the rest.
std::vector<std::uint8_t> header(FrameType type, std::size_t extra = 0) {
    std::vector<std::uint8_t> out;
    out.reserve(headerSize + extra);
    out.push_back(frameMagic);
    out.push_back(framingVersion);
    out.push_back(static_cast<std::uint8_t>(type));
    return out;
}

std::vector<std::uint8_t> withCode(FrameType type, const Code& code) {
    auto out = header(type, codeChars);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

// Leaves `before` zero bytes between the header and the payload for the caller to fill in, as
// encodeRelayed does with its seat.
std::vector<std::uint8_t> withBytes(FrameType type, std::span<const std::uint8_t> bytes,
                                    std::size_t before = 0) {
    auto out = header(type, before + bytes.size());
    out.resize(headerSize + before);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Accepts only the exact signs of the alphabet: lower case, a dash or an O fails here. Text from a
// player has to pass through parseCode before it goes into a frame.
bool validCode(std::span<const std::uint8_t> p) {
    if (p.size() != codeChars) return false;
    for (auto c : p)
        if (alphabet.find(static_cast<char>(c)) == std::string_view::npos) return false;
    return true;
}

bool validSeat(std::uint8_t s) {
    return s == 1 || s == 2;
}

} // namespace

Decoded decodeFrame(std::span<const std::uint8_t> bytes, std::size_t limit) {
    Decoded d;
    if (bytes.size() > limit) return {DecodeError::size, {}};
    if (bytes.size() < headerSize) return {DecodeError::tooShort, {}};
    if (bytes[0] != frameMagic) return {DecodeError::magic, {}};
    if (bytes[1] != framingVersion) return {DecodeError::version, {}};
    auto p = bytes.subspan(headerSize);
    Frame& f = d.frame;
    // The cast is well defined for any byte because the enum has a fixed underlying type. A value
    // that matches no case falls out of the switch to the type error at the end.
    f.type = static_cast<FrameType>(bytes[2]);
    // Finishes a case: a false check marks the field error, and the frame is returned either way,
    // so callers must look at `error` before using it.
    auto field = [&](bool ok) {
        if (!ok) d.error = DecodeError::field;
        return d;
    };
    switch (f.type) {
    case FrameType::create:
    case FrameType::end:
    case FrameType::ping:
    case FrameType::watching:
    case FrameType::live:
    case FrameType::pong: return field(p.empty());
    case FrameType::join:
    case FrameType::watch:
    case FrameType::created:
        if (!validCode(p)) return field(false);
        std::copy(p.begin(), p.end(), f.code.begin());
        return d;
    case FrameType::game:
        // An oversized blob reports a size error here, while the same excess in a relayed frame
        // counts as a field error.
        if (p.size() > gameBlobLimit) return {DecodeError::size, {}};
        f.payload = p;
        return field(!p.empty());
    case FrameType::history: f.payload = p; return field(!p.empty());
    case FrameType::start:
    case FrameType::gone:
        if (p.size() != 1 || !validSeat(p[0])) return field(false);
        f.seat = static_cast<Seat>(p[0]);
        return d;
    case FrameType::relayed:
        // The least valid payload is two bytes, a seat and one byte of blob. The blob limit leaves
        // the seat out, hence the minus one.
        if (p.size() < 2 || !validSeat(p[0]) || p.size() - 1 > gameBlobLimit) return field(false);
        f.seat = static_cast<Seat>(p[0]);
        f.payload = p.subspan(1);
        return d;
    case FrameType::ended:
        if (p.size() != 1 || p[0] < 1 || p[0] > 4) return field(false);
        f.end = static_cast<RoomEnd>(p[0]);
        return d;
    case FrameType::refused:
        // The bounds are the first and last values of Refusal; a new reason needs the upper one
        // raised, or its frames are refused. The same holds for RoomEnd in the case above.
        if (p.empty() || p[0] < 1 || p[0] > 14 || p.size() - 1 > refusalTextLimit)
            return field(false);
        f.refusal = static_cast<Refusal>(p[0]);
        f.text = std::string_view(reinterpret_cast<const char*>(p.data() + 1), p.size() - 1);
        return d;
    }
    return {DecodeError::type, {}};
}

std::vector<std::uint8_t> encodeCreate() {
    return header(FrameType::create);
}
std::vector<std::uint8_t> encodeJoin(const Code& code) {
    return withCode(FrameType::join, code);
}
std::vector<std::uint8_t> encodeWatch(const Code& code) {
    return withCode(FrameType::watch, code);
}
std::vector<std::uint8_t> encodeGame(std::span<const std::uint8_t> blob) {
    return withBytes(FrameType::game, blob);
}
std::vector<std::uint8_t> encodeEnd() {
    return header(FrameType::end);
}
std::vector<std::uint8_t> encodePing() {
    return header(FrameType::ping);
}
std::vector<std::uint8_t> encodeCreated(const Code& code) {
    return withCode(FrameType::created, code);
}
std::vector<std::uint8_t> encodeStart(Seat seat) {
    auto out = header(FrameType::start, 1);
    out.push_back(static_cast<std::uint8_t>(seat));
    return out;
}
std::vector<std::uint8_t> encodeWatching() {
    return header(FrameType::watching);
}
std::vector<std::uint8_t> encodeHistory(std::span<const std::uint8_t> compressed) {
    return withBytes(FrameType::history, compressed);
}
std::vector<std::uint8_t> encodeLive() {
    return header(FrameType::live);
}
std::vector<std::uint8_t> encodeRelayed(Seat seat, std::span<const std::uint8_t> blob) {
    auto out = withBytes(FrameType::relayed, blob, 1);
    // Fills the one byte that withBytes left free, just after the header.
    out[headerSize] = static_cast<std::uint8_t>(seat);
    return out;
}
std::vector<std::uint8_t> encodeGone(Seat seat) {
    auto out = header(FrameType::gone, 1);
    out.push_back(static_cast<std::uint8_t>(seat));
    return out;
}
std::vector<std::uint8_t> encodeEnded(RoomEnd why) {
    auto out = header(FrameType::ended, 1);
    out.push_back(static_cast<std::uint8_t>(why));
    return out;
}
std::vector<std::uint8_t> encodeRefused(Refusal why) {
    auto text = refusalText(why);
    auto out = header(FrameType::refused, 1 + text.size());
    out.push_back(static_cast<std::uint8_t>(why));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
std::vector<std::uint8_t> encodePong() {
    return header(FrameType::pong);
}

std::string_view refusalText(Refusal why) {
    switch (why) {
    case Refusal::badFrame: return "malformed message";
    case Refusal::version: return "different version of the room protocol";
    case Refusal::noSuchRoom: return "no room with that code";
    case Refusal::roomFull: return "the room already has two players";
    case Refusal::tooManyRooms: return "too many rooms from your address";
    case Refusal::tooManySpectators: return "the room has as many spectators as it may";
    case Refusal::serverFull: return "the server is full";
    case Refusal::flood: return "too many messages";
    case Refusal::tooBig: return "message too long";
    case Refusal::idle: return "nothing heard for too long";
    case Refusal::notInRoom: return "not in a room";
    case Refusal::alreadyInRoom: return "already in a room";
    case Refusal::slowReader: return "messages not taken fast enough";
    case Refusal::tooManyConnections: return "too many connections from your address";
    }
    return "refused";
}

std::string_view roomEndText(RoomEnd why) {
    switch (why) {
    case RoomEnd::matchOver: return "the match is over";
    case RoomEnd::playersGone: return "the players have left";
    case RoomEnd::neverJoined: return "nobody joined in time";
    case RoomEnd::serverStopping: return "the server is stopping";
    }
    return "the room has ended";
}

std::optional<Code> randomCode() {
    // Five bytes are 40 bits, exactly eight signs of five bits, so every code is equally likely
    // and no bits are left over.
    std::uint8_t raw[5];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it already has.
    while (got < sizeof raw) {
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    std::uint64_t bits = 0;
    for (auto b : raw)
        bits = bits << 8 | b;
    Code code;
    // Takes five bits at a time from the top: the shift runs from 35 down to 0. Raw bytes FF 00 00
    // 00 00 give 31, 28 and then zeros, which is "ZW000000".
    for (std::size_t i = 0; i < codeChars; ++i)
        code[i] = alphabet[(bits >> (5 * (codeChars - 1 - i))) & 31];
    return code;
}

std::string showCode(const Code& code) {
    std::string s(code.begin(), code.begin() + 4);
    s += '-';
    s.append(code.begin() + 4, code.end());
    return s;
}

std::optional<Code> parseCode(std::string_view typed) {
    Code code;
    std::size_t n = 0;
    for (char c : typed) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        if (alphabet.find(c) == std::string_view::npos || n == codeChars) return std::nullopt;
        code[n++] = c;
    }
    if (n != codeChars) return std::nullopt;
    return code;
}

// The length has two bytes, high byte first: 300 is written as 1, 44. Nothing is checked here, so
// the caller must pass a real seat and a blob of 1 to gameBlobLimit bytes, or splitHistory rejects
// the whole chunk.
void appendHistory(std::vector<std::uint8_t>& out, Seat seat, std::span<const std::uint8_t> blob) {
    out.push_back(static_cast<std::uint8_t>(seat));
    out.push_back(static_cast<std::uint8_t>(blob.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
}

// The blobs are views into `chunk`, which must outlive the entries. An empty chunk gives an empty
// list, not a failure.
std::optional<std::vector<HistoryEntry>> splitHistory(std::span<const std::uint8_t> chunk) {
    std::vector<HistoryEntry> entries;
    while (!chunk.empty()) {
        if (chunk.size() < 3 || !validSeat(chunk[0])) return std::nullopt;
        std::size_t len = std::size_t{chunk[1]} << 8 | chunk[2];
        // The subtraction cannot wrap, since at least three bytes were checked for above.
        if (len == 0 || len > gameBlobLimit || chunk.size() - 3 < len) return std::nullopt;
        entries.push_back({static_cast<Seat>(chunk[0]), chunk.subspan(3, len)});
        chunk = chunk.subspan(3 + len);
    }
    return entries;
}

// Returns an empty vector on failure. The raw size is not checked against historyChunkLimit, so
// the caller must cut chunks to fit or expandChunk will refuse them.
std::vector<std::uint8_t> compressChunk(std::span<const std::uint8_t> raw) {
    // Goes in as the room available, the worst case for this input, and comes back as the bytes
    // written.
    uLongf size = compressBound(raw.size());
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), raw.size(), Z_BEST_SPEED) != Z_OK) return {};
    out.resize(size);
    return out;
}

std::optional<std::vector<std::uint8_t>> expandChunk(std::span<const std::uint8_t> compressed) {
    // The buffer is fixed at the limit whatever the input claims, so data that expands further
    // makes uncompress2 fail instead of growing memory.
    std::vector<std::uint8_t> out(historyChunkLimit);
    uLongf size = out.size();
    uLong used = compressed.size();
    // `used` comes back as the input bytes consumed; a difference means extra bytes follow the
    // zlib stream, and the chunk is refused.
    if (uncompress2(out.data(), &size, compressed.data(), &used) != Z_OK ||
        used != compressed.size())
        return std::nullopt;
    out.resize(size);
    return out;
}

} // namespace zax::room
