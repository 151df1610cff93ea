#pragma once
// How the messages travel: a connection to one other side. The lockstep
// needs only this, so the same code plays over UDP (ENet), through a relay
// or in a test's pipe.
#include <cstdint>
#include <optional>
#include <vector>

namespace zax::net {

enum class Delivery : std::uint8_t {
    reliable, // arrives once, in order with the other reliable ones
    latest,   // may be lost or overtaken; the lockstep repeats what matters
};

struct TransportStats {
    std::uint64_t bytesSent = 0, bytesReceived = 0; // as the transport puts them on the wire
    std::uint64_t packetsSent = 0, packetsReceived = 0;
};

struct Transport {
    virtual ~Transport() = default;
    virtual void send(const std::vector<std::uint8_t>& bytes, Delivery delivery) = 0;
    // The next packet from the other side, waiting at most `seconds` for
    // one; nothing when none came or the other side is gone.
    virtual std::optional<std::vector<std::uint8_t>> receive(double seconds) = 0;
    // False once the other side is gone (disconnected or timed out).
    virtual bool connected() const = 0;
    // Seconds of a steady clock.
    virtual double now() const = 0;
    // Sends what is queued and says goodbye, waiting at most `seconds`.
    virtual void close(double seconds) = 0;
    virtual TransportStats stats() const = 0;
};

} // namespace zax::net
