#pragma once
// The keyboard queue: keys the host delivers, read by the game one at a time.
#include <array>
#include <string>

#include "base/key_codes.h"

namespace zax {

constexpr int keyQueueCapacity = 15; // what the PC keyboard buffer holds

struct KeyQueue {
    std::array<KeyPress, keyQueueCapacity> keys{};
    int keyHead = 0;
    int keyCount = 0;
    int heldScanCode = -1; // an extended key's scan code kept back by waitKey
    long keyReads = 0;     // key reads so far: what demos count keys by
    // A name is being typed: a host delivers the characters as typed, not
    // the keys a player moved the paddles' keys to.
    bool readingText = false;
};

extern KeyQueue keyQueue;

bool pushKey(KeyPress key); // false when the queue is full and the key is dropped
std::string readKey();
char waitKey();
void sleepOrKey(double seconds);
void discardKeys(); // read until the read returns ""
void waitAnyKey();  // poll readKey until it returns something

// Marks the keys read while it lives as typed text (see readingText).
struct TextEntry {
    TextEntry() { keyQueue.readingText = true; }
    ~TextEntry() { keyQueue.readingText = false; }
    TextEntry(const TextEntry&) = delete;
    TextEntry& operator=(const TextEntry&) = delete;
};

} // namespace zax
