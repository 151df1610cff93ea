#pragma once
// Demos: the seed and every key that a key read returned, by the number of
// that key read. The game's logic depends on nothing else, so a demo made in
// the window replays exactly in the headless host, whatever the timing was.
//
// File format, one record per line:
//   zaxball-demo 1
//   seed N
//   key INDEX CODE SCAN [TIME]   (one per key taken, INDEX increasing)
//   end INDEX [TIME]             (the key read at which the run ended)
// TIME is when it happened, in seconds of the recording's clock; only a
// paced playback (the window) uses it, to keep the recording's pace. How
// many key reads a wait for a key makes depends on the host (about 70 a
// second in the window, 1000 headless), so the window's playback hurries
// through empty reads that fall behind the recorded time and waits at a
// key read that comes early.
//
// A demo ends at a key read: playback stops just before key read INDEX and
// is then in exactly the state in which the recording stopped. A recording
// that is ended from outside (the window closed, the script's end) runs on
// to its next key read on a fast clock, showing and sounding nothing, and
// ends there; a run that ends by itself ends the same way in playback.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "host/options.h"

namespace zax {

// The largest key read number a demo may name: about a year of play in the
// window (70 reads a second), and few enough reads for a headless playback
// to reach its end in minutes.
constexpr long demoIndexLimit = 2147483647;
// The largest demo file read: over a million keys.
constexpr std::size_t demoLargest = 64 << 20;

struct DemoKey {
    long index = 0;
    KeyPress key;
    double time = -1; // unknown when negative
};

struct Demo {
    std::uint64_t seed = 0;
    std::vector<DemoKey> keys;
    long end = 0; // the key read at which playback stops
    double endTime = -1;
};

// The demo, or an error "line N: ..." in `error`. A file without its end
// line (a recording cut short) plays to the read after its last key.
Demo parseDemo(const std::string& text, std::string& error);
bool readDemoFile(const std::string& path, Demo& demo, std::string& error);

// A host that passes everything to `inner` and writes each key taken to the
// demo file as it happens.
struct DemoRecorder final : Host {
    DemoRecorder(Host& inner, std::FILE* file);
    double now() override;
    void sleepUntil(double t) override;
    void idle() override;
    void present() override;
    void portWrite(std::uint16_t port, std::uint8_t value) override;
    void beforeKeyRead(long index) override;
    void keyTaken(long index, KeyPress key) override;
    // The run is over (ProgramExit reached the top): the end line.
    void finish();

    Host& inner;
    std::FILE* file;
    // Set when `inner` ended the run: from then on a virtual clock runs the
    // game to its next key read.
    bool ending = false;
    int endStatus = 0;
    double virtualTime = 0;
    double endingFrom = 0;
    std::optional<long> endIndex;

  private:
    template <class F> void forward(F&& call);
    void runOnUntil(double t);
};

// A host that puts the demo's keys in the queue at their key reads and ends
// the program at the demo's end. Keys from anywhere else (the keyboard, a
// script) are dropped as soon as the inner host has put them in the queue:
// the queue only ever holds the key the demo gives the read under way.
struct DemoPlayer final : Host {
    DemoPlayer(Host& inner, Demo demo, bool paced);
    double now() override { return inner.now(); }
    void sleepUntil(double t) override;
    void idle() override;
    void present() override { inner.present(); }
    void portWrite(std::uint16_t port, std::uint8_t value) override {
        inner.portWrite(port, value);
    }
    void beforeKeyRead(long index) override;

    Host& inner;
    Demo demo;
    bool paced;
    std::size_t next = 0;
    double lag = 0;       // how far the playback is behind the recording's clock
    bool inRead = false;  // an empty key read is under way
    double lastKeyAt = 0; // the playback's clock when the demo last gave a key
    // A demo whose next key or end lies further than this beyond its last
    // key (or its recorded time) is stopped there: an unreachable end would
    // otherwise keep the game waiting for a key for ever.
    static constexpr double keyWaitLimit = 600;

  private:
    // Where the playback's clock should be for a recorded time.
    double due(double recorded) const { return recorded + lag; }
    void waitFor(double recorded);
};

// The whole program on `base`, recording or replaying a demo as the options
// say, writing the final state when asked; the exit status. Command-line
// level failures (an unreadable demo) are reported on stderr with status 2.
// A real-time host plays a demo back at the recording's pace.
int runGame(Host& base, const Options& options, bool realTime = false);

} // namespace zax
