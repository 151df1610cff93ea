#include "net/lockstep.h"

#include <algorithm>
#include <cmath>

namespace zax::net {

namespace {

constexpr std::uint8_t extendedLeft = 75, extendedRight = 77, extendedDown = 80;
constexpr std::uint8_t escapeCode = 27;
// At most a queue's worth of keys at one sync point: the game's queue
// drops the rest anyway.
constexpr std::size_t keysPerStep = 15;
// Keys typed faster than they can be given wait here; beyond this they
// are dropped, as a full keyboard buffer drops them.
constexpr std::size_t pendingLimit = 64;

} // namespace

bool guestMayGive(NetKey key) {
    if (key.code == 0)
        return key.scan == extendedLeft || key.scan == extendedRight || key.scan == extendedDown;
    return key.code == 'p' || key.code == 'P' || key.code == escapeCode;
}

Lockstep::Lockstep(Role r) : role(r) {}

void Lockstep::type(NetKey key) {
    if (role == Role::guest && !guestMayGive(key)) return;
    if (pending.size() < pendingLimit) pending.push_back(key);
}

int Lockstep::delayAt(long step) const {
    return step >= static_cast<long>(delayFrom) ? delay : previousDelay;
}

void Lockstep::prepare(long step) {
    long target = std::min<long>(step + delayAt(step), maxStep);
    if (target <= myHorizon) return; // a shorter delay: the horizon waits
    for (std::size_t n = 0; n < keysPerStep && !pending.empty(); ++n) {
        mine.push_back({static_cast<std::uint32_t>(target), pending.front()});
        pending.pop_front();
    }
    myHorizon = target;
}

std::vector<NetKey> Lockstep::take(long step) {
    std::vector<NetKey> own, other;
    // Steps widen to long long: on the page long is 32 bits, as the steps are.
    while (!mine.empty() && static_cast<long long>(mine.front().step) < step &&
           static_cast<long long>(mine.front().step) <= peerAck)
        mine.pop_front();
    for (const StepKey& k : mine)
        if (k.step == static_cast<std::uint32_t>(step)) own.push_back(k.key);
    while (!theirs.empty() && static_cast<long long>(theirs.front().step) <= step) {
        if (theirs.front().step == static_cast<std::uint32_t>(step))
            other.push_back(theirs.front().key);
        theirs.pop_front();
    }
    std::vector<NetKey>& first = role == Role::host ? own : other;
    std::vector<NetKey>& second = role == Role::host ? other : own;
    lastTakeHostKeys = first.size();
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Keys Lockstep::outgoing() const {
    Keys m;
    long from = std::max<long>(peerAck + 1, 0);
    long horizon = std::max<long>(myHorizon, 0);
    // A sender far ahead of the other's acknowledgement repeats only the
    // latest part; the rest went before and is resent once acknowledged.
    if (horizon - from >= static_cast<long>(maxSpan)) from = horizon - maxSpan + 1;
    if (from > horizon) from = horizon;
    m.from = static_cast<std::uint32_t>(from);
    m.horizon = static_cast<std::uint32_t>(horizon);
    m.ack = static_cast<std::uint32_t>(std::max<long>(peerHorizon, 0));
    m.delayFrom = delayFrom;
    m.delay = static_cast<std::uint8_t>(delay);
    for (const StepKey& k : mine) {
        if (k.step < m.from) continue;
        if (m.keys.size() == maxKeysPerMessage) {
            // Too many to tell at once: promise only up to the point
            // before the first that does not fit.
            m.horizon = k.step - 1;
            while (!m.keys.empty() && m.keys.back().step > m.horizon)
                m.keys.pop_back();
            break;
        }
        m.keys.push_back(k);
    }
    if (m.horizon < m.from) m.from = m.horizon;
    return m;
}

bool Lockstep::receive(const Keys& m, std::string& error, ByeReason& reason) {
    reason = ByeReason::protocolError;
    if (m.ack != 0 && static_cast<long>(m.ack) > myHorizon) {
        error = "acknowledges keys never sent";
        return false;
    }
    // The other side never plays past this side's horizon, so it cannot
    // have fixed its keys further ahead than that and its delay.
    if (static_cast<long>(m.horizon) > std::max<long>(myHorizon, 0) + maxDelay + 1) {
        error = "keys for sync points far ahead";
        return false;
    }
    // No horizon is ever 0 (the delay is at least 1): an ack of 0 says nothing.
    if (m.ack > 0) peerAck = std::max<long>(peerAck, m.ack);
    if (role == Role::guest && m.delayFrom >= announcedFrom &&
        (m.delayFrom != announcedFrom || m.delay != announcedDelay)) {
        // The host's new delay, from a point past its horizon at the time:
        // no message before it promised that point. One that names a point
        // this side already knows the keys of (a host that broke that
        // rule) takes effect after them instead; the delay only says when
        // keys are given, never which, so the games cannot drift apart.
        announcedFrom = m.delayFrom;
        announcedDelay = m.delay;
        long from = std::max<long>(m.delayFrom, peerHorizon + 1);
        if (from > static_cast<long>(delayFrom) || m.delay != delay) {
            previousDelay = delayAt(from - 1);
            delay = std::clamp<int>(m.delay, minDelay, maxDelay);
            delayFrom = static_cast<std::uint32_t>(std::max<long>(from, delayFrom));
        }
    }
    if (role == Role::host)
        for (const StepKey& k : m.keys)
            if (!guestMayGive(k.key)) {
                error = "the guest sent a key it may not give";
                reason = ByeReason::forbiddenKeys;
                return false;
            }
    if (static_cast<long>(m.horizon) <= peerHorizon) return true; // old news
    if (static_cast<long>(m.from) > peerHorizon + 1) return true; // a gap: wait for a resend
    std::size_t atStep = 0;
    long lastStep = -1;
    for (const StepKey& k : m.keys) {
        if (static_cast<long>(k.step) <= peerHorizon) continue;
        atStep = static_cast<long>(k.step) == lastStep ? atStep + 1 : 1;
        lastStep = k.step;
        if (atStep > keysPerStep) {
            error = "more keys at one sync point than the queue holds";
            return false;
        }
        theirs.push_back(k);
    }
    peerHorizon = m.horizon;
    return true;
}

void Lockstep::changeDelay(int newDelay) {
    newDelay = std::clamp(newDelay, minDelay, maxDelay);
    if (newDelay == delay) return;
    // Past every point this side has promised and past the last change, so
    // that each change names its own point and none the guest may have
    // been given keys for; before the first key read the horizon is -1
    // and the first change must not reuse point 0.
    long from = std::min<long>(std::max<long>(myHorizon, delayFrom) + 1, maxStep);
    previousDelay = delayAt(from - 1);
    delay = newDelay;
    delayFrom = static_cast<std::uint32_t>(from);
}

int delayFor(double oneWaySeconds, double jitterSeconds, double period) {
    // The keys may arrive as late as the refresh period in which their sync
    // point is played; that spare period covers one lost packet, whose
    // content the next packet repeats a period later.
    double points = std::ceil((oneWaySeconds + jitterSeconds) / period);
    if (!(points >= minDelay)) return minDelay;
    return static_cast<int>(std::min<double>(points, maxDelay));
}

} // namespace zax::net
