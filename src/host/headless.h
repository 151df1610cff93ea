#pragma once
// The headless host: a virtual clock and a script of keys. Time passes only
// when the game waits, and a key read that finds no key costs one
// millisecond, so the same script and seed give the same run everywhere.
#include <cstdint>
#include <string>
#include <vector>

#include "base/host.h"
#include "host/options.h"
#include "host/script.h"
#include "sound/sound_device.h"

namespace zax {

constexpr double idleQuantum = 0.001;
constexpr double runOnAfterScript = 60.0;

struct HeadlessHost final : Host {
    explicit HeadlessHost(Script script);
    double now() override { return time; }
    void sleepUntil(double t) override;
    void idle() override;
    void present() override {}
    void portWrite(std::uint16_t port, std::uint8_t value) override;

    Script script;
    std::size_t nextAction = 0;
    double time = 0;
    double deadline = 0;
    // What an empty key read costs; in network play one refresh, as in the
    // window, so that the other side keeps up and delays mean the same.
    double idleStep = idleQuantum;
    // Every write to the sound chip, for a WAV file or a test; a program run
    // without --wav keeps none, so that a long run does not grow.
    bool keepPortWrites = true;
    std::vector<TimedPortWrite> portWrites;
    std::string failure; // a shot or state that could not be written

  private:
    void advanceTo(double t);
    void run(const ScriptAction& action);
};

// The host as a program run with these options uses it.
void configureHeadlessHost(HeadlessHost& host, const Options& options);

// Runs the whole program headless; returns its exit status. `atEnd` sees the
// host once the run is over.
int runHeadless(const Options& options, void (*atEnd)(const HeadlessHost&) = nullptr);

} // namespace zax
