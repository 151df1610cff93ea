#pragma once
// Lockstep on sync points, without any I/O: which keys each side gives at
// each sync point, what to tell the other side, and what it told us.
//
// A sync point is a key read of the game, or a turn of a wait for a key;
// both sides number them alike because they run the same program on the
// same keys. A key typed locally is given at the sync point `delay` points
// after the next one, and that is sent to the other side together with the
// promise that nothing else comes before it (the horizon). A sync point can
// be played once the other side's horizon has reached it; its keys enter
// the game's queue host first, then guest.
//
// The delay is the host's to choose; a change takes effect at the sync
// point after the host's horizon at the time (`delayFrom`), which the guest
// cannot have played yet, since it never plays past the host's horizon.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace zax::net {

// Keys the guest may give: its paddle (left, right, down), pause and Esc.
bool guestMayGive(NetKey key);

struct Lockstep {
    explicit Lockstep(Role role);

    Role role;
    // The delay in force from delayFrom on; before it, previousDelay.
    int delay = 2;
    std::uint32_t delayFrom = 0;
    int previousDelay = 2;
    // On a guest: the host's last word on the delay, as it said it.
    std::uint32_t announcedFrom = 0;
    int announcedDelay = 2;

    // Typed here, not yet given to a sync point.
    std::deque<NetKey> pending;
    // Given by this side, not yet known to have reached the other.
    std::deque<StepKey> mine;
    long myHorizon = -1; // this side's keys are fixed up to here
    long peerAck = -1;   // the other side has them up to here
    // The other side's keys not yet played, and how far they are known.
    std::deque<StepKey> theirs;
    long peerHorizon = -1;

    // Local keys; a guest's other keys are never sent.
    void type(NetKey key);
    int delayAt(long step) const;
    // Sync point `step` is next: local keys go to their point.
    void prepare(long step);
    bool ready(long step) const { return peerHorizon >= step; }
    // The keys of sync point `step` in queue order; only once ready.
    std::vector<NetKey> take(long step);
    std::size_t lastTakeHostKeys = 0; // how many of the last take were the host's
    // What the other side needs to hear: everything it has not acknowledged.
    Keys outgoing() const;
    // A keys message from the other side; false with `error` (and the
    // reason to give) when it breaks the rules.
    bool receive(const Keys& keys, std::string& error, ByeReason& reason);
    // The host changes the delay: from the sync point after its horizon.
    void changeDelay(int newDelay);
};

// The delay in sync points that covers a one-way trip of `oneWaySeconds`
// at one sync point every `period` seconds, allowing for `jitterSeconds`.
int delayFor(double oneWaySeconds, double jitterSeconds, double period);

} // namespace zax::net
