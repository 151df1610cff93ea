#pragma once
// One match between two copies of the game over a transport: the
// handshake, the lockstep at every sync point, keep-alives and the round
// trip, the delay the host chooses from it, the state hashes that catch
// two games drifting apart, and the goodbye.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/lockstep.h"
#include "net/protocol.h"
#include "net/transport.h"

namespace zax::net {

// Refresh periods of the display: one sync point each while playing.
constexpr double syncPeriod = 1.0 / 70.086;
// Nothing from the other side for this long, or a sync point waiting this
// long, ends the match; timed while this side looks at the network, so
// that a stall of this process is not blamed on the other.
constexpr double peerTimeout = 5.0;
// A side that answers but gives no keys for this long is stuck: longer than
// the peer's timeout, since a side that runs on real time may spend seconds
// in a timed screen while the other, on a virtual clock, waits at a key read.
constexpr double keysTimeout = 30.0;
// A state hash every this many sync points: about a second of play.
constexpr long hashInterval = 70;

struct SessionConfig {
    Role role = Role::host;
    std::string gameVersion;
    std::uint64_t dataHash = 0;
    std::uint64_t seed = 0; // the host's choice
    int fixedDelay = 0;     // > 0: this delay for the whole match (the host's)
};

// Thrown when the match is over; `status` is the program's exit status.
struct SessionEnded {
    ByeReason reason;
    bool ours; // this side ended it
    std::string message;
    int status;
};

struct SessionStats {
    long syncs = 0;
    long waits = 0;       // sync points that had to wait for the other side
    long longWaits = 0;   // of them, waits longer than a refresh period
    double waited = 0;    // seconds, in all
    double maxWait = 0;   // seconds, the longest
    double rtt = 0;       // smoothed round trip, seconds
    double rttVar = 0;    // its mean deviation
    double rttMedian = 0; // of the last samples, and how far above it the
    double rttSpread = 0; // highest but one lies
    int delay = 0;        // in force now
    int delayChanges = 0;
    TransportStats transport;
};

// What the game's key reads are given: the keys both players agreed on
// at each sync point. A player's session, or a spectator's watch.
struct KeySource {
    virtual ~KeySource() = default;
    virtual void type(NetKey key) = 0;
    virtual std::vector<NetKey> sync(long step, const std::function<std::uint64_t()>& hash,
                                     const std::function<void(double)>& waiting) = 0;
    virtual void service() = 0;
    virtual void finish(ByeReason reason, long lastStep) = 0;
    virtual std::size_t lastTakeHostKeys() const = 0;
    // A spectator still playing the match's past: not yet live.
    virtual bool catchingUp() const { return false; }
};

class Session final : public KeySource {
  public:
    Session(Transport& transport, SessionConfig config);

    // Hellos both ways; false with what to tell the player.
    bool handshake(double seconds, std::string& error, const std::function<void()>& pump);
    std::uint64_t seed() const { return seed_; }
    Role role() const { return lock.role; }

    void type(NetKey key) override { lock.type(key); }
    // Sync point `step`: its keys, host's first. `hash` gives the state's
    // hash; `waiting` is called with the seconds waited so far while the
    // other side's keys are late. Throws SessionEnded.
    std::vector<NetKey> sync(long step, const std::function<std::uint64_t()>& hash,
                             const std::function<void(double)>& waiting) override;
    // Sends what is due and reads what came, without waiting.
    void service() override;
    // This side ends the match after sync point `lastStep`: it tells the
    // other side and gives it what it still needs, briefly.
    void finish(ByeReason reason, long lastStep) override;
    // The other side's goodbye, when it came.
    bool peerLeft() const { return peerBye_; }
    // Of the keys the last sync point gave, how many came first, the host's.
    std::size_t lastTakeHostKeys() const override { return lock.lastTakeHostKeys; }

    SessionStats stats() const;

  private:
    void handle(const std::vector<std::uint8_t>& packet);
    void sendKeys(bool force);
    void ping();
    void adaptDelay(long step);
    [[noreturn]] void endWith(ByeReason reason, bool ours, const std::string& message, long step);
    void checkHashes(long step);

    Transport& transport;
    SessionConfig config;
    Lockstep lock;
    std::uint64_t seed_ = 0;
    bool helloSeen = false;
    Hello peerHello;

    double lastKeysSent = -1;
    long lastSentHorizon = -2, lastSentAck = -2;
    double lastPing = -1;
    // Looks at the network, and the other side's silence counted at them.
    double look();
    double lastLooked = 0;
    double silence = 0;
    double rateWindowStart = 0;
    long rateCount = 0;

    bool rttKnown = false;
    double srtt = 0, rttvar = 0;
    // The last round trips: a pong waits on the other side until it next
    // looks at the network (up to a refresh), so the delay is chosen from
    // the median and the spread above it, not from a smoothed mean.
    std::deque<double> rttSamples;
    double rttMedian = 0, rttSpread = 0;
    double lastAdapt = 0;
    int lowerCount = 0;

    std::map<long, std::uint64_t> myHashes, peerHashes;

    bool peerBye_ = false;
    Bye peerBye;
    long currentStep = -1;

    SessionStats counts;
};

} // namespace zax::net
