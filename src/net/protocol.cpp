/*
 * Turns messages into bytes and back: a type byte, then the fields in a fixed order, low byte
 * first whatever the machine. encode lets Encoder write the fields through a Writer; decode picks
 * the type and reads them back through a Reader. Nothing in the bytes names a field, so each
 * Encoder overload and its decoding must change together. decode checks lengths and ranges and
 * reports the first failure, while encode trusts its caller and only cuts overlong version texts
 * and key lists.
 */
#include "net/protocol.h"

#include <algorithm>

namespace zax::net {

namespace {

// These values are sent as the first byte, so renumbering one breaks play with a program that has
// the old numbers.
enum class Type : std::uint8_t { hello = 1, keys = 2, hash = 3, bye = 4, ping = 5, pong = 6 };

// Shifts instead of copying memory, so the machine's byte order does not matter: u16(0x1234)
// appends 0x34, then 0x12.
struct Writer {
    std::vector<std::uint8_t> out;
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
};

// Reads from a buffer it does not own. Once a read runs short, ok stays false and every later read
// gives 0, so a caller can read several fields and check once, but must do so before relying on
// them.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    bool ok = true;
    std::uint64_t take(int bytes) {
        if (!ok || left < static_cast<std::size_t>(bytes)) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        // Each byte is widened before the shift, as shifting an int by 32 or more is undefined.
        // The bytes 0x34, 0x12 give 0x1234.
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        p += bytes;
        left -= static_cast<std::size_t>(bytes);
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
};

// std::visit picks the overload for the message held; a message type without one does not compile.
// The Writer is held by reference so that the bytes end up in encode's own.
struct Encoder {
    Writer& w;
    void operator()(const Hello& m) {
        w.u8(static_cast<std::uint8_t>(Type::hello));
        w.u16(m.protocol);
        w.u8(static_cast<std::uint8_t>(m.role));
        // Cut to the length that decode accepts; the length byte counts what is really written.
        std::size_t n = std::min(m.gameVersion.size(), maxVersionLength);
        w.u8(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            w.u8(static_cast<std::uint8_t>(m.gameVersion[i]));
        w.u64(m.dataHash);
        w.u64(m.seed);
        w.u8(m.delay);
    }
    void operator()(const Keys& m) {
        w.u8(static_cast<std::uint8_t>(Type::keys));
        w.u32(m.horizon);
        // The start travels as its distance back from the horizon: 990 to 1000 is sent as 10. This
        // needs from to be no greater than horizon, which Lockstep::outgoing ensures.
        w.u16(static_cast<std::uint16_t>(m.horizon - m.from));
        w.u32(m.ack);
        w.u32(m.delayFrom);
        w.u8(m.delay);
        // Lockstep::outgoing already stops at this count and lowers its horizon to match. A cut
        // made here would leave the horizon promising keys that were not sent.
        std::size_t n = std::min(m.keys.size(), maxKeysPerMessage);
        w.u8(static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            // Counted from the start of the range: with from at 990, a key at step 995 is sent as
            // 5.
            w.u16(static_cast<std::uint16_t>(m.keys[i].step - m.from));
            w.u8(m.keys[i].key.code);
            w.u8(m.keys[i].key.scan);
        }
    }
    void operator()(const StateHash& m) {
        w.u8(static_cast<std::uint8_t>(Type::hash));
        w.u32(m.step);
        w.u64(m.hash);
    }
    void operator()(const Bye& m) {
        w.u8(static_cast<std::uint8_t>(Type::bye));
        w.u8(static_cast<std::uint8_t>(m.reason));
        w.u32(m.step);
    }
    void operator()(const Ping& m) {
        w.u8(static_cast<std::uint8_t>(Type::ping));
        w.u64(m.stamp);
    }
    void operator()(const Pong& m) {
        w.u8(static_cast<std::uint8_t>(Type::pong));
        w.u64(m.stamp);
    }
};

// Lets a check set the error and return the empty result in one statement.
std::optional<Message> fail(std::string& error, const char* why) {
    error = why;
    return std::nullopt;
}

// Reads what follows the type byte. The fixed part is checked before the key list, since the span
// and count decide how the list is read.
std::optional<Message> decodeKeys(Reader& r, std::string& error) {
    Keys m;
    m.horizon = r.u32();
    std::uint16_t span = r.u16();
    m.ack = r.u32();
    m.delayFrom = r.u32();
    m.delay = r.u8();
    std::uint8_t count = r.u8();
    if (!r.ok) return fail(error, "keys message cut short");
    if (m.horizon > maxStep || m.ack > maxStep || m.delayFrom > maxStep)
        return fail(error, "keys message names a sync point out of range");
    // A span greater than the horizon would make the subtraction below wrap: horizon 5 with span 9
    // has no valid start.
    if (span >= maxSpan || span > m.horizon) return fail(error, "keys message covers a bad range");
    m.from = m.horizon - span;
    if (m.delay < minDelay || m.delay > maxDelay) return fail(error, "keys message: bad delay");
    if (count > maxKeysPerMessage) return fail(error, "keys message carries too many keys");
    // Each key takes four bytes: two of offset, the code and the scan. Three keys need exactly 12
    // bytes, so once this holds the reads in the loop cannot run short.
    if (r.left != static_cast<std::size_t>(count) * 4)
        return fail(error, "keys message of the wrong length");
    m.keys.reserve(count);
    for (int i = 0; i < count; ++i) {
        StepKey k;
        k.step = m.from + r.u16();
        k.key.code = r.u8();
        k.key.scan = r.u8();
        // The offset may be any 16-bit value, so a key could lie past the horizon that the message
        // promises.
        if (k.step < m.from || k.step > m.horizon)
            return fail(error, "keys message: a key outside its range");
        // Equal steps are allowed, as several keys may share a sync point and keep their order.
        // Lockstep::take relies on rising steps, because it takes keys from the front.
        if (!m.keys.empty() && k.step < m.keys.back().step)
            return fail(error, "keys message: keys out of order");
        m.keys.push_back(k);
    }
    return m;
}

} // namespace

std::vector<std::uint8_t> encode(const Message& message) {
    Writer w;
    std::visit(Encoder{w}, message);
    // A member is not moved by a plain return, so without std::move the bytes would be copied.
    return std::move(w.out);
}

// Accepts a message only if it has exactly the length its type calls for. `error` is written only
// on failure.
std::optional<Message> decode(const std::uint8_t* data, std::size_t size, std::string& error) {
    if (size == 0) return fail(error, "empty message");
    if (size > maxMessageSize) return fail(error, "message too large");
    Reader r{data + 1, size - 1};
    std::optional<Message> result;
    switch (static_cast<Type>(data[0])) {
    case Type::hello: {
        Hello m;
        m.protocol = r.u16();
        std::uint8_t role = r.u8();
        std::uint8_t length = r.u8();
        if (!r.ok) return fail(error, "hello cut short");
        // Checked before the cast, so that Role never holds a value that is neither side.
        if (role != static_cast<std::uint8_t>(Role::host) &&
            role != static_cast<std::uint8_t>(Role::guest))
            return fail(error, "hello: unknown role");
        m.role = static_cast<Role>(role);
        if (length > maxVersionLength) return fail(error, "hello: version text too long");
        for (int i = 0; i < length; ++i) {
            char c = static_cast<char>(r.u8());
            // Also ends the loop when the text is cut short, as a failed read gives 0. Bytes above
            // 0x7e fail whether char is signed (negative, so below 0x20) or not.
            if (c < 0x20 || c > 0x7e) return fail(error, "hello: version text not printable");
            m.gameVersion += c;
        }
        m.dataHash = r.u64();
        m.seed = r.u64();
        m.delay = r.u8();
        if (!r.ok) return fail(error, "hello cut short");
        if (m.delay < minDelay || m.delay > maxDelay) return fail(error, "hello: bad delay");
        result = m;
        break;
    }
    case Type::keys: {
        result = decodeKeys(r, error);
        if (!result) return std::nullopt;
        // decodeKeys has already matched the length exactly, so the checks after the switch are
        // not needed.
        return result;
    }
    case Type::hash: {
        StateHash m;
        m.step = r.u32();
        m.hash = r.u64();
        // Tested only after a full read, so that a short message is reported as cut short below.
        if (r.ok && m.step > maxStep) return fail(error, "hash names a sync point out of range");
        result = m;
        break;
    }
    case Type::bye: {
        Bye m;
        std::uint8_t reason = r.u8();
        m.step = r.u32();
        // A short read gives reason 0; testing r.ok first leaves that case to the length check
        // below, which discards the result.
        if (r.ok && (reason < 1 || reason > static_cast<std::uint8_t>(lastByeReason)))
            return fail(error, "bye: unknown reason");
        if (r.ok && m.step > maxStep) return fail(error, "bye names a sync point out of range");
        m.reason = static_cast<ByeReason>(reason);
        result = m;
        break;
    }
    case Type::ping: result = Ping{r.u64()}; break;
    case Type::pong: result = Pong{r.u64()}; break;
    default: return fail(error, "unknown message type");
    }
    // Catches short reads that the cases above let through, so it must come before result is
    // returned.
    if (!r.ok) return fail(error, "message cut short");
    if (r.left != 0) return fail(error, "message longer than its type");
    return result;
}

const char* byeText(ByeReason reason) {
    switch (reason) {
    case ByeReason::quit: return "the game was quit";
    case ByeReason::escape: return "Esc was pressed";
    case ByeReason::closed: return "the window was closed";
    case ByeReason::timeout: return "the other player stopped answering";
    case ByeReason::versionMismatch: return "the two games are different versions";
    case ByeReason::dataMismatch:
        return "the two games have different game files (levels, "
               "pictures, settings or high scores)";
    case ByeReason::stateMismatch: return "the two games drifted apart";
    case ByeReason::protocolError: return "a message from the other side made no sense";
    case ByeReason::forbiddenKeys: return "the guest sent keys it may not send";
    case ByeReason::flood: return "the other side sent far too many messages";
    case ByeReason::busy: return "the host has another player already";
    }
    // Reached only for a value that none of the cases names.
    return "the match ended";
}

} // namespace zax::net
