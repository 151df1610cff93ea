/*
 * Keeps pending keys in a ring buffer that pushKey fills and the read functions empty from the
 * head. A read is numbered before the host is told of it, so even a read that finds nothing uses
 * up a number.
 */
#include "base/keyboard.h"

#include "base/host.h"

namespace zax {

KeyQueue keyQueue;

namespace {

void keyFromQueue(KeyPress& out) {
    // The caller must have checked that the queue is not empty.
    out = keyQueue.keys[keyQueue.keyHead];
    keyQueue.keyHead = (keyQueue.keyHead + 1) % keyQueueCapacity;
    --keyQueue.keyCount;
}

} // namespace

bool pushKey(KeyPress key) {
    if (keyQueue.keyCount >= keyQueueCapacity) return false;
    // The free slot wraps round: head 13 with 4 keys waiting gives 17 % 15, slot 2.
    keyQueue.keys[(keyQueue.keyHead + keyQueue.keyCount) % keyQueueCapacity] = key;
    ++keyQueue.keyCount;
    return true;
}

std::string readKey() {
    long index = keyQueue.keyReads++;
    host().beforeKeyRead(index);
    if (keyQueue.keyCount == 0) host().idle();
    if (keyQueue.keyCount == 0) return "";
    KeyPress k;
    keyFromQueue(k);
    host().keyTaken(index, k);
    if (k.code != 0) return std::string(1, static_cast<char>(k.code));
    return std::string{'\0', static_cast<char>(k.scan)};
}

char waitKey() {
    if (keyQueue.heldScanCode >= 0) {
        char c = static_cast<char>(keyQueue.heldScanCode);
        keyQueue.heldScanCode = -1;
        return c;
    }
    long index = keyQueue.keyReads++;
    host().beforeKeyRead(index);
    while (keyQueue.keyCount == 0)
        host().idle();
    KeyPress k;
    keyFromQueue(k);
    host().keyTaken(index, k);
    // The caller gets 0 now and the scan code from its next waitKey call, which neither touches
    // the queue nor counts as a read.
    if (k.code == 0) keyQueue.heldScanCode = k.scan;
    return static_cast<char>(k.code);
}

void sleepOrKey(double seconds) {
    double end = host().now() + seconds;
    while (keyQueue.keyCount == 0 && host().now() < end)
        host().idle();
}

void discardKeys() {
    while (!readKey().empty()) {
    }
}

void waitAnyKey() {
    while (readKey().empty()) {
    }
}

} // namespace zax
