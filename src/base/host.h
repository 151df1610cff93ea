#pragma once
// The one boundary between the engine and whatever runs it (a window, or a
// virtual clock driven by a script). Everything above it is plain memory.
#include <cstdint>

#include "base/key_codes.h"

namespace zax {

struct Host {
    virtual ~Host() = default;
    // Seconds of the host's steady clock since the program started.
    virtual double now() = 0;
    // Block until now() >= t. Keys that arrive meanwhile go to the key queue.
    virtual void sleepUntil(double t) = 0;
    // A key read found the queue empty: let time pass a little, gather keys,
    // show the screen when a refresh is due.
    virtual void idle() = 0;
    // The game reached the start of a vertical retrace: show the screen.
    virtual void present() = 0;
    // A byte written to an I/O port (OPL2 chip, mixer), at the time now().
    virtual void portWrite(std::uint16_t port, std::uint8_t value) = 0;
    // Key read number `index` (from 0) is about to look at the queue; a demo
    // player puts the recorded key there.
    virtual void beforeKeyRead(long index) { (void)index; }
    // Key read number `index` took `key` from the queue; a recorder keeps it.
    virtual void keyTaken(long index, KeyPress key) {
        (void)index;
        (void)key;
    }
};

// The host in force; a null host (time frozen, no keys) until one is set.
Host& host();
void setHost(Host* h);

} // namespace zax
