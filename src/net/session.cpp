#include "net/session.h"

#include <algorithm>
#include <cmath>

namespace zax::net {

namespace {

constexpr double pingInterval = 0.5;
// Keys go out at most this often; a wait repeats them this often.
constexpr double keysInterval = 0.001;
constexpr double resendInterval = 0.007;
constexpr double adaptInterval = 1.0;
// Far more packets a second than play at full headless speed sends.
constexpr long floodLimit = 5000;
constexpr std::size_t hashesKept = 16;
// Of a gap between two looks at the network, at most this much counts as
// the other side's silence; the rest is this process stalled.
constexpr double stallAllowance = 0.25;
constexpr std::size_t rttSamplesKept = 12; // six seconds of pings

} // namespace

Session::Session(Transport& t, SessionConfig c) : transport(t), config(std::move(c)), lock(c.role) {
    lock.role = config.role;
    seed_ = config.seed;
    lastLooked = transport.now();
    rateWindowStart = lastLooked;
    if (config.fixedDelay > 0) {
        lock.delay = lock.previousDelay = std::clamp(config.fixedDelay, minDelay, maxDelay);
    }
}

bool Session::handshake(double seconds, std::string& error, const std::function<void()>& pump) {
    double end = transport.now() + seconds;
    auto sendHello = [&] {
        Hello h;
        h.role = config.role;
        h.gameVersion = config.gameVersion;
        h.dataHash = config.dataHash;
        h.seed = config.role == Role::host ? seed_ : 0;
        h.delay = static_cast<std::uint8_t>(lock.delay);
        transport.send(encode(h), Delivery::reliable);
    };
    try {
        // The host measures one round trip first, for the first delay.
        if (config.role == Role::host && config.fixedDelay == 0) {
            // A lost ping is sent again; after two seconds the first delay
            // is a guess, and the pings of play correct it.
            double measureEnd = std::min(end, transport.now() + 2.0);
            while (!rttKnown && transport.now() < measureEnd && transport.connected()) {
                if (transport.now() - lastPing >= 0.3) ping();
                if (auto p = transport.receive(0.02)) handle(*p);
                if (pump) pump();
            }
            if (rttKnown)
                lock.delay = lock.previousDelay = delayFor(srtt / 2, srtt / 4, syncPeriod);
        }
        sendHello();
        while (!helloSeen) {
            if (!transport.connected()) {
                error = "the other side went away";
                return false;
            }
            if (transport.now() >= end) {
                error = "no hello from the other side";
                return false;
            }
            if (auto p = transport.receive(0.02)) handle(*p);
            if (pump) pump();
        }
    } catch (const SessionEnded& e) {
        error = e.message;
        return false;
    }
    auto refuse = [&](ByeReason reason, const std::string& why) {
        transport.send(encode(Bye{reason, 0}), Delivery::reliable);
        transport.close(0.5);
        error = why;
        return false;
    };
    if (peerHello.protocol != protocolVersion)
        return refuse(ByeReason::versionMismatch,
                      "the other side speaks protocol " + std::to_string(peerHello.protocol) +
                          ", this game " + std::to_string(protocolVersion));
    if (peerHello.gameVersion != config.gameVersion)
        return refuse(ByeReason::versionMismatch, "the other side runs " + peerHello.gameVersion +
                                                      ", this is " + config.gameVersion);
    if (peerHello.role == config.role)
        return refuse(ByeReason::protocolError,
                      "both sides want to be the " +
                          std::string(config.role == Role::host ? "host" : "guest"));
    if (peerHello.dataHash != config.dataHash)
        return refuse(ByeReason::dataMismatch, byeText(ByeReason::dataMismatch));
    if (config.role == Role::guest) {
        seed_ = peerHello.seed;
        lock.delay = lock.previousDelay = std::clamp<int>(peerHello.delay, minDelay, maxDelay);
        lock.announcedDelay = lock.delay;
    }
    counts.delay = lock.delay;
    lastLooked = transport.now();
    silence = 0;
    return true;
}

void Session::ping() {
    lastPing = transport.now();
    auto stamp = static_cast<std::uint64_t>(lastPing * 1e6);
    transport.send(encode(Ping{stamp}), Delivery::latest);
}

void Session::handle(const std::vector<std::uint8_t>& packet) {
    double t = transport.now();
    silence = 0;
    if (t - rateWindowStart >= 1.0) {
        rateWindowStart = t;
        rateCount = 0;
    }
    if (++rateCount > floodLimit)
        endWith(ByeReason::flood, true, byeText(ByeReason::flood), currentStep);
    std::string error;
    std::optional<Message> m = decode(packet.data(), packet.size(), error);
    if (!m)
        endWith(ByeReason::protocolError, true, "a bad message from the other side: " + error,
                currentStep);
    if (auto* hello = std::get_if<Hello>(&*m)) {
        if (helloSeen)
            endWith(ByeReason::protocolError, true, "a second hello from the other side",
                    currentStep);
        helloSeen = true;
        peerHello = *hello;
    } else if (auto* keys = std::get_if<Keys>(&*m)) {
        // The hello goes reliably and keys may overtake it: early keys are
        // dropped, and repeated later anyway.
        if (!helloSeen) return;
        ByeReason reason;
        if (!lock.receive(*keys, error, reason))
            endWith(reason, true, "the other side broke the rules: " + error, currentStep);
        counts.delay = lock.delayAt(std::max<long>(currentStep, 0));
    } else if (auto* h = std::get_if<StateHash>(&*m)) {
        if (peerHashes.size() >= hashesKept)
            endWith(ByeReason::protocolError, true, "state hashes from far ahead", currentStep);
        if (h->step % hashInterval != 0)
            endWith(ByeReason::protocolError, true, "a state hash out of turn", currentStep);
        peerHashes[h->step] = h->hash;
        checkHashes(currentStep);
    } else if (auto* bye = std::get_if<Bye>(&*m)) {
        if (!peerBye_) {
            peerBye_ = true;
            peerBye = *bye;
        }
    } else if (auto* p = std::get_if<Ping>(&*m)) {
        transport.send(encode(Pong{p->stamp}), Delivery::latest);
    } else if (auto* p = std::get_if<Pong>(&*m)) {
        double sample = t - static_cast<double>(p->stamp) / 1e6;
        if (sample >= 0 && sample < 60) {
            if (!rttKnown) {
                srtt = sample;
                rttvar = sample / 2;
                rttKnown = true;
            } else {
                rttvar += (std::abs(sample - srtt) - rttvar) / 4;
                srtt += (sample - srtt) / 8;
            }
            rttSamples.push_back(sample);
            if (rttSamples.size() > rttSamplesKept) rttSamples.pop_front();
            std::vector<double> sorted(rttSamples.begin(), rttSamples.end());
            std::sort(sorted.begin(), sorted.end());
            rttMedian = sorted[sorted.size() / 2];
            // The highest but one: a single late pong is not the network.
            rttSpread = sorted[sorted.size() >= 2 ? sorted.size() - 2 : 0] - rttMedian;
        }
    }
}

void Session::checkHashes(long step) {
    for (auto it = peerHashes.begin(); it != peerHashes.end();) {
        auto mine = myHashes.find(it->first);
        if (mine == myHashes.end()) {
            ++it;
            continue;
        }
        if (mine->second != it->second)
            endWith(ByeReason::stateMismatch, true,
                    "the two games drifted apart (at sync point " + std::to_string(it->first) +
                        "); both sides keep their demo",
                    step);
        myHashes.erase(mine);
        it = peerHashes.erase(it);
    }
    while (myHashes.size() > hashesKept)
        myHashes.erase(myHashes.begin());
}

void Session::sendKeys(bool force) {
    double t = transport.now();
    // An acknowledgement alone waits for the next keys or a wait's repeat:
    // a packet a refresh each way is enough.
    bool news = lock.myHorizon != lastSentHorizon;
    // Never more often than keysInterval, so that the send rate is bounded
    // however fast the game runs; a repeat without news only in a wait.
    if ((!news && !force) || t - lastKeysSent < keysInterval) return;
    lastKeysSent = t;
    lastSentHorizon = lock.myHorizon;
    lastSentAck = lock.peerHorizon;
    transport.send(encode(lock.outgoing()), Delivery::latest);
}

double Session::look() {
    double t = transport.now();
    double gap = t - lastLooked;
    lastLooked = t;
    // A long gap between two looks is this process not getting the CPU:
    // what the other side sent meanwhile is still waiting to be read, so
    // only a little of the gap counts as its silence.
    double counted = std::clamp(gap, 0.0, stallAllowance);
    silence += counted;
    return counted;
}

void Session::service() {
    look();
    while (auto p = transport.receive(0))
        handle(*p);
    sendKeys(false);
    if (transport.now() - lastPing >= pingInterval) ping();
}

void Session::adaptDelay(long step) {
    if (config.role != Role::host || config.fixedDelay > 0 || !rttKnown) return;
    double t = transport.now();
    if (t - lastAdapt < adaptInterval || step < static_cast<long>(lock.delayFrom)) return;
    lastAdapt = t;
    // Half the round trip each way, and half its spread as the jitter of
    // one way.
    int wanted = delayFor(rttMedian / 2, rttSpread / 2, syncPeriod);
    // Longer at once; shorter only after three seconds of asking for it, so
    // that a passing calm does not bring stalls back.
    if (wanted > lock.delay) {
        lowerCount = 0;
    } else if (wanted < lock.delay) {
        if (++lowerCount < 3) return;
        lowerCount = 0;
    } else {
        lowerCount = 0;
        return;
    }
    lock.changeDelay(wanted);
    ++counts.delayChanges;
}

std::vector<NetKey> Session::sync(long step, const std::function<std::uint64_t()>& hash,
                                  const std::function<void(double)>& waiting) {
    currentStep = step;
    if (peerBye_ && step > static_cast<long>(peerBye.step))
        endWith(peerBye.reason, false,
                std::string("the other player left: ") + byeText(peerBye.reason), step);
    ++counts.syncs;
    if (step > 0 && step % hashInterval == 0) {
        myHashes[step] = hash();
        transport.send(encode(StateHash{static_cast<std::uint32_t>(step), myHashes[step]}),
                       Delivery::reliable);
        checkHashes(step);
    }
    adaptDelay(step);
    lock.prepare(step);
    service();
    if (!lock.ready(step)) {
        double start = transport.now();
        double lastResend = start;
        // The wait as the other side is to blame for it: stalls of this
        // process count only in part, as in the silence.
        double waitedOnPeer = 0;
        ++counts.waits;
        sendKeys(false);
        while (!lock.ready(step)) {
            if (peerBye_ && (step > static_cast<long>(peerBye.step) || !transport.connected()))
                endWith(peerBye.reason, false,
                        std::string("the other player left: ") + byeText(peerBye.reason), step);
            if (!transport.connected())
                endWith(ByeReason::timeout, false, "the other player is gone", step);
            // Judged only after reading all that came: the keys may be here.
            if (waitedOnPeer >= keysTimeout || silence >= peerTimeout)
                endWith(ByeReason::timeout, true, byeText(ByeReason::timeout), step);
            if (waiting) waiting(transport.now() - start);
            bool heard = false;
            if (auto p = transport.receive(keysInterval)) {
                handle(*p);
                heard = true;
            }
            waitedOnPeer += look();
            while (heard && !lock.ready(step))
                if (auto p = transport.receive(0))
                    handle(*p);
                else
                    break;
            bool repeat = transport.now() - lastResend >= resendInterval;
            if (repeat) lastResend = transport.now();
            sendKeys(repeat);
            if (transport.now() - lastPing >= pingInterval) ping();
        }
        double waited = transport.now() - start;
        counts.waited += waited;
        counts.maxWait = std::max(counts.maxWait, waited);
        if (waited > syncPeriod) ++counts.longWaits;
    }
    counts.delay = lock.delayAt(step);
    return lock.take(step);
}

void Session::endWith(ByeReason reason, bool ours, const std::string& message, long step) {
    if (ours) finish(reason, step);
    bool normal =
        reason == ByeReason::quit || reason == ByeReason::escape || reason == ByeReason::closed;
    throw SessionEnded{reason, ours, message, normal ? 0 : 3};
}

void Session::finish(ByeReason reason, long lastStep) {
    if (!transport.connected()) return;
    // The other side may still have to play up to here: everything this
    // side fixed goes once more, reliably, before the goodbye.
    Keys all = lock.outgoing();
    transport.send(encode(all), Delivery::reliable);
    transport.send(encode(Bye{reason, static_cast<std::uint32_t>(std::max<long>(lastStep, 0))}),
                   Delivery::reliable);
    transport.close(1.0);
}

SessionStats Session::stats() const {
    SessionStats s = counts;
    s.rtt = srtt;
    s.rttVar = rttvar;
    s.rttMedian = rttMedian;
    s.rttSpread = rttSpread;
    s.transport = transport.stats();
    return s;
}

} // namespace zax::net
