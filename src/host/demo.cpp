/*
 * Records and replays runs of the game through a host that wraps another host. runGame reads the
 * demo to play, opens the file to record to, puts a DemoRecorder or DemoPlayer around the base
 * host and runs the program until it returns or throws ProgramExit. Key reads drive both: in
 * beforeKeyRead the player queues the recorded key and either one can end the run, and in keyTaken
 * the recorder writes a key. Both work on the keyQueue they share with the game. The recorder's
 * finish has to follow the end of the program, as it writes the end line.
 */
#include "host/demo.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include "base/errors.h"
#include "base/files.h"
#include "base/host.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "core/flow.h"
#include "host/state_report.h"

namespace zax {

namespace {

constexpr const char* demoSignature = "zaxball-demo 1";
// How long a recording that was ended from outside may run on, in virtual
// seconds, looking for its next key read; every loop of the game reads keys
// long before that.
constexpr double runOnLimit = 3600.0;
constexpr double runOnQuantum = 0.001;

// std::stol stops at the first character it cannot use, so used must reach the end of the text: 12
// passes, 12x does not. A number too large for a long throws and is refused too.
bool parseLong(const std::string& text, long& out) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        out = std::stol(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

bool parseSeed(const std::string& text, std::uint64_t& out) {
    // std::stoull accepts a minus sign and wraps the value, so -1 would pass as the largest 64-bit
    // seed if it were not refused here.
    if (text.empty() || text[0] == '-') return false;
    std::size_t used = 0;
    try {
        out = std::stoull(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

bool parseTime(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && out >= 0 && std::isfinite(out);
}

bool writeEndState(const std::string& path, double time) {
    std::ofstream out(path, std::ios::binary);
    out << stateReport(time);
    return static_cast<bool>(out);
}

} // namespace

Demo parseDemo(const std::string& text, std::string& error) {
    Demo demo;
    std::istringstream lines(text);
    std::string line;
    bool seenSignature = false, seenSeed = false, seenEnd = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return Demo{};
        };
        if (!seenSignature) {
            if (line != demoSignature)
                return fail("not a zaxball demo (expected '" + std::string(demoSignature) + "')");
            seenSignature = true;
            continue;
        }
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        if (seenEnd) return fail("nothing may follow the end line");
        if (verb == "seed") {
            if (seenSeed || args.size() != 1 || !parseSeed(args[0], demo.seed))
                return fail("expected one 'seed N' line");
            seenSeed = true;
        } else if (verb == "key") {
            long index = 0, code = 0, scan = 0;
            double time = -1;
            if ((args.size() != 3 && args.size() != 4) || !parseLong(args[0], index) ||
                !parseLong(args[1], code) || !parseLong(args[2], scan) ||
                (args.size() == 4 && !parseTime(args[3], time)))
                return fail("expected 'key INDEX CODE SCAN [TIME]'");
            if (index < 0 || index > demoIndexLimit || code < 0 || code > 255 || scan < 0 ||
                scan > 255)
                return fail("key out of range");
            // The player only compares the read under way with its next key, so a repeated or
            // smaller index would never come up and would hold back the keys after it.
            if (!demo.keys.empty() && index <= demo.keys.back().index)
                return fail("key reads must be in increasing order");
            demo.keys.push_back(
                {index, KeyPress{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan)},
                 time});
        } else if (verb == "end") {
            if ((args.size() != 1 && args.size() != 2) || !parseLong(args[0], demo.end) ||
                demo.end < 0 || (args.size() == 2 && !parseTime(args[1], demo.endTime)))
                return fail("expected 'end INDEX [TIME]'");
            if (demo.end > demoIndexLimit)
                return fail("end out of range (at most " + std::to_string(demoIndexLimit) + ")");
            // The player checks for the end before it looks for a key, so with a last key at read
            // 7 an end at 7 would lose that key; 8 is the smallest allowed.
            if (!demo.keys.empty() && demo.end <= demo.keys.back().index)
                return fail("the end comes before the last key");
            seenEnd = true;
        } else {
            return fail("unknown line '" + verb + "'");
        }
    }
    if (!seenSignature) {
        error = "line 1: not a zaxball demo (expected '" + std::string(demoSignature) + "')";
        return Demo{};
    }
    if (!seenSeed) {
        error = "no seed line";
        return Demo{};
    }
    // With a last key at read 41 the end becomes 42; without keys it is 0, which stops at the
    // first key read.
    if (!seenEnd) demo.end = demo.keys.empty() ? 0 : demo.keys.back().index + 1;
    return demo;
}

bool readDemoFile(const std::string& path, Demo& demo, std::string& error) {
    auto text = readRegularFile(path, demoLargest, error);
    if (!text) {
        error = "cannot read demo " + error.substr(std::string("cannot read ").size());
        return false;
    }
    std::string why;
    demo = parseDemo(*text, why);
    if (!why.empty()) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

DemoRecorder::DemoRecorder(Host& in, std::FILE* f) : inner(in), file(f) {}

// Passes a call to the inner host until that throws ProgramExit. The exit is then held back
// instead of unwinding the game, because the demo has to end at a key read: its status is kept,
// the virtual clock starts at the inner host's time, and later calls through here do nothing.
template <class F> void DemoRecorder::forward(F&& call) {
    if (ending) return;
    try {
        call();
    } catch (const ProgramExit& exit) {
        ending = true;
        endStatus = exit.status;
        virtualTime = inner.now();
        endingFrom = virtualTime;
    }
}

void DemoRecorder::runOnUntil(double t) {
    virtualTime = std::max(virtualTime, t);
    // A run ended at 20 seconds is given up once the virtual clock passes 3620, so that waits
    // which never lead to a key read come to an end.
    if (virtualTime > endingFrom + runOnLimit) {
        // No key read came: end here; the demo's end is the next read.
        endIndex = keyQueue.keyReads;
        throw ProgramExit{endStatus};
    }
}

double DemoRecorder::now() {
    if (ending) return virtualTime;
    return inner.now();
}

void DemoRecorder::sleepUntil(double t) {
    forward([&] { inner.sleepUntil(t); });
    if (ending) runOnUntil(t);
}

void DemoRecorder::idle() {
    forward([&] { inner.idle(); });
    if (ending) runOnUntil(virtualTime + runOnQuantum);
}

void DemoRecorder::present() {
    forward([&] { inner.present(); });
}

void DemoRecorder::portWrite(std::uint16_t port, std::uint8_t value) {
    forward([&] { inner.portWrite(port, value); });
}

void DemoRecorder::beforeKeyRead(long index) {
    if (ending) {
        endIndex = index;
        throw ProgramExit{endStatus};
    }
    forward([&] { inner.beforeKeyRead(index); });
    if (ending) {
        endIndex = index;
        throw ProgramExit{endStatus};
    }
}

void DemoRecorder::keyTaken(long index, KeyPress key) {
    // Written and flushed before the inner host hears of the key, so that a run cut short still
    // leaves the keys taken so far in the file.
    std::fprintf(file, "key %ld %d %d %.6f\n", index, key.code, key.scan, inner.now());
    std::fflush(file);
    forward([&] { inner.keyTaken(index, key); });
}

void DemoRecorder::finish() {
    // A run that ended by itself ends in playback at the same place by
    // itself, before any further key read.
    std::fprintf(file, "end %ld %.6f\n", endIndex.value_or(keyQueue.keyReads),
                 ending ? endingFrom : inner.now());
    std::fflush(file);
}

DemoPlayer::DemoPlayer(Host& in, Demo d, bool p) : inner(in), demo(std::move(d)), paced(p) {}

// Waits until a recorded time comes round, or goes on at once when it is late and lets lag grow.
// With lag 0, a key recorded at 10 but reached at 12 makes lag 2, and a key recorded at 15 then
// waits until 17. lag never shrinks, so lost time is not made up by rushing.
void DemoPlayer::waitFor(double recorded) {
    if (!paced || recorded < 0) return;
    if (inner.now() < due(recorded)) inner.sleepUntil(due(recorded));
    lag = std::max(lag, inner.now() - recorded);
}

// The inner host gets control only inside waits and empty key polls;
// whatever it queued there is not the demo's.
void DemoPlayer::sleepUntil(double t) {
    inner.sleepUntil(t);
    keyQueue.keyCount = 0;
}

void DemoPlayer::idle() {
    // beforeKeyRead sets the flag and the first idle uses it up, so only that one can be skipped;
    // a further idle before the next read reaches the inner host, which needs control for time to
    // pass.
    bool reading = inRead;
    inRead = false;
    // Empty reads behind the recording's clock go by at once, so that the
    // next key, or the end after the last one, comes when it did.
    double upcoming = next < demo.keys.size() ? demo.keys[next].time : demo.endTime;
    if (paced && reading && upcoming >= 0 && inner.now() >= due(upcoming)) return;
    inner.idle();
    keyQueue.keyCount = 0;
}

void DemoPlayer::beforeKeyRead(long index) {
    if (index >= demo.end) {
        waitFor(demo.endTime);
        throw ProgramExit{0};
    }
    keyQueue.keyCount = 0;
    inRead = true;
    if (next < demo.keys.size() && demo.keys[next].index == index) {
        waitFor(demo.keys[next].time);
        // The wait may have given the inner host control and let it queue keys, so the queue is
        // emptied again before the demo's key goes in.
        keyQueue.keyCount = 0;
        pushKey(demo.keys[next++].key);
        lastKeyAt = inner.now();
    } else {
        double upcoming = next < demo.keys.size() ? demo.keys[next].time : demo.endTime;
        // Counts from the later of the last key and the next recorded time: a last key at 100 and
        // a next one due at 400 allow empty reads until 1000.
        double from = std::max(lastKeyAt, upcoming >= 0 ? due(upcoming) : 0.0);
        if (inner.now() > from + keyWaitLimit) {
            std::cerr << "zaxball: the demo gave no key for "
                      << static_cast<long>(keyWaitLimit / 60) << " minutes of game time, before "
                      << (next < demo.keys.size()
                              ? "its next key at key read " + std::to_string(demo.keys[next].index)
                              : "its end at key read " + std::to_string(demo.end))
                      << "; playback stopped at key read " << index << "\n";
            throw ProgramExit{2};
        }
    }
    inner.beforeKeyRead(index);
}

int runGame(Host& base, const Options& options, bool realTime) {
    Demo demo;
    std::string error;
    if (!options.play.empty() && !readDemoFile(options.play, demo, error)) {
        std::cerr << "zaxball: " << error << "\n";
        return 2;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> recordFile(nullptr, std::fclose);
    std::optional<std::uint64_t> seed = options.seed;
    if (!options.play.empty()) seed = demo.seed;
    if (!options.record.empty()) {
        recordFile.reset(std::fopen(options.record.c_str(), "wb"));
        if (!recordFile) {
            std::cerr << "zaxball: cannot write demo " << options.record << "\n";
            return 2;
        }
        // A seed is settled here because the demo file must name the one this run uses; otherwise
        // a playback could not repeat the run.
        if (!seed) seed = timeOfDaySeed();
        std::fprintf(recordFile.get(), "%s\nseed %llu\n", demoSignature,
                     static_cast<unsigned long long>(*seed));
        std::fflush(recordFile.get());
    }

    std::optional<DemoRecorder> recorder;
    std::optional<DemoPlayer> player;
    Host* running = &base;
    if (recordFile) running = &recorder.emplace(base, recordFile.get());
    if (!options.play.empty()) running = &player.emplace(base, std::move(demo), realTime);

    resetGame();
    useFileLocations(options);
    setClockSeed(seed);
    setHost(running);
    int status = 0;
    try {
        runProgram();
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    if (recorder) recorder->finish();
    double endTime = running->now();
    // The host in use may be the recorder or the player, which live in this function, so it is
    // taken out of use before they go.
    setHost(nullptr);
    if (!options.endState.empty() && !writeEndState(options.endState, endTime)) {
        std::cerr << "zaxball: cannot write " << options.endState << "\n";
        if (status == 0) status = 2;
    }
    return status;
}

} // namespace zax
