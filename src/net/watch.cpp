/*
 * Rebuilds a match for a spectator out of the two players' relayed packets. Every packet goes
 * through `handle`, which queues keys per side and moves that side's horizon, the last step whose
 * keys are all known. `handshake` runs first, until the host's hello has given the seed; then
 * `sync` takes the queued keys step by step. Steps must be asked for in rising order, since `sync`
 * discards older keys.
 */
#include "net/watch.h"

namespace zax::net {

Watch::Watch(RoomTransport& t, std::uint64_t hash)
    : transport(t), dataHash(hash), started(t.now()) {}

void Watch::handle(const std::vector<std::uint8_t>& packet) {
    // One seat byte, then at least one byte of message; shorter or undecodable packets are skipped
    // without ending the watch.
    if (packet.size() < 2) return;
    int side = packet[0] == static_cast<std::uint8_t>(room::Seat::first) ? 0 : 1;
    std::string error;
    auto m = decode(packet.data() + 1, packet.size() - 1, error);
    if (!m) return;
    if (auto* h = std::get_if<Hello>(&*m)) {
        // Only side 0 counts: a guest's hello carries 0 as its seed.
        if (side == 0 && !helloSeen) {
            helloSeen = true;
            seed_ = h->seed;
            if (h->protocol != protocolVersion)
                refusal = "the players speak protocol " + std::to_string(h->protocol);
            else if (h->dataHash != dataHash)
                refusal = byeText(ByeReason::dataMismatch);
        }
    } else if (auto* k = std::get_if<Keys>(&*m)) {
        // Each message repeats what the other player had not acknowledged;
        // the spectator has seen everything that player saw, so the new
        // part follows on from what it knows.
        long h = static_cast<long>(k->horizon);
        // With the horizon at 10, a message up to 13 with keys at 9 and 12 adds only 12. The
        // horizon moves even without keys, as "no key pressed" also lets a step play.
        if (h <= horizon[side]) return;
        for (const StepKey& sk : k->keys)
            if (static_cast<long>(sk.step) > horizon[side]) keys[side].push_back(sk);
        horizon[side] = h;
    } else if (auto* b = std::get_if<Bye>(&*m)) {
        if (!bye) bye = *b;
    }
}

void Watch::service() {
    while (auto p = transport.receive(0))
        handle(*p);
}

bool Watch::handshake(double seconds, std::string& error, const std::function<void()>& pump) {
    double end = transport.now() + seconds;
    while (!helloSeen) {
        if (auto p = transport.receive(0.02)) handle(*p);
        if (pump) pump();
        // Tested after reading, so a hello that comes in the last turn still counts.
        if (!helloSeen && (transport.now() >= end || !transport.connected())) {
            error =
                transport.connected() ? "the players have not started yet" : transport.endReason();
            return false;
        }
    }
    if (!refusal.empty()) {
        error = refusal;
        return false;
    }
    return true;
}

bool Watch::ready(long step) const {
    return horizon[0] >= step && horizon[1] >= step;
}

std::vector<NetKey> Watch::sync(long step, const std::function<std::uint64_t()>&,
                                const std::function<void(double)>& waiting) {
    service();
    double start = transport.now();
    while (!ready(step)) {
        // Reached only when the step lacks keys: after a goodbye at step 40, step 40 is still
        // waited for and 41 ends the watch.
        if (bye && step > static_cast<long>(bye->step)) {
            bool normal = bye->reason == ByeReason::quit || bye->reason == ByeReason::escape ||
                          bye->reason == ByeReason::closed;
            throw SessionEnded{bye->reason, false,
                               std::string("the players ended the match: ") + byeText(bye->reason),
                               normal ? 0 : 3};
        }
        if (auto p = transport.receive(0)) {
            handle(*p);
            continue;
        }
        if (!transport.connected())
            throw SessionEnded{ByeReason::timeout, false, transport.endReason(), 3};
        // Everything at hand is played and the history is over: live. It
        // is decided before waiting, since the players' messages may come
        // closer together than any wait, and then no wait ever ends empty.
        if (caughtUpAt < 0 && transport.live()) {
            caughtUpAt = step;
            caughtUpSeconds = transport.now() - started;
        }
        if (auto p = transport.receive(0.02)) {
            handle(*p);
            continue;
        }
        if (waiting) waiting(transport.now() - start);
    }
    std::vector<NetKey> out;
    for (int side = 0; side < 2; ++side) {
        // For step 5, a queue of 4, 5, 5, 7 drops 4, gives both 5s and keeps 7.
        while (!keys[side].empty() && static_cast<long>(keys[side].front().step) <= step) {
            if (static_cast<long>(keys[side].front().step) == step)
                out.push_back(keys[side].front().key);
            keys[side].pop_front();
        }
        // Marks where the host's keys end in `out`.
        if (side == 0) hostKeys = out.size();
    }
    return out;
}

} // namespace zax::net
