#pragma once
// The headless host: a virtual clock and a script of keys. Time passes only
// when the game waits, and a key read that finds no key costs one
// millisecond, so the same script and seed give the same run everywhere.
// A waitfor looks at the screen each time the game waits, and moves no clock.
#include <cstdint>
#include <string>
#include <vector>

#include "base/host.h"
#include "host/options.h"
#include "host/player_pipe.h"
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
    void beforeKeyRead(long index) override;

    Script script;
    std::size_t nextAction = 0;
    double time = 0;
    // How long the run goes on after the script's last action (a demo's
    // playback: until the demo ends).
    double runOn = runOnAfterScript;
    // Where the script is, for messages.
    std::string scriptName = "script";
    // What an empty key read costs; in network play one refresh, as in the
    // window, so that the other side keeps up and delays mean the same.
    double idleStep = idleQuantum;
    // Every write to the sound chip, for a WAV file or a test; a program run
    // without --wav keeps none, so that a long run does not grow.
    bool keepPortWrites = true;
    std::vector<TimedPortWrite> portWrites;
    std::string failure; // a shot, state, wait or player that failed
    // A player in another program gives the keys, asked at every key read
    // and while a read or a picture waits for a key.
    PlayerPipe* player = nullptr;

    // The program ended by itself: a wait it was in fails.
    void programEnded();

  private:
    void advanceTo(double t);
    void run(const ScriptAction& action);
    double dueTime(const ScriptAction& action) const;
    [[noreturn]] void fail(const ScriptAction& action, const std::string& why);
    bool screenShows(const std::string& text);
    void askPlayer(long index, bool waiting);

    double lastActionTime = 0; // of the latest action run
    double waitEnd = 0;        // when the latest waitfor found its text
    bool waiting = false;      // the current action is a waitfor, looking
    double waitStart = 0;
    // The screen as last looked at, to look again only when it changed.
    std::vector<std::uint8_t> lookedAt;
    // The read under way has waited once: from now on each wait asks again.
    bool askAgain = false;
};

// The host as a program run with these options uses it.
void configureHeadlessHost(HeadlessHost& host, const Options& options);

// Runs the whole program headless; returns its exit status. `atEnd` sees the
// host once the run is over.
int runHeadless(const Options& options, void (*atEnd)(const HeadlessHost&) = nullptr);

} // namespace zax
