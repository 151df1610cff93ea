/*
 * Runs the game without a window, on a clock that moves only when the game waits. runHeadless
 * reads the script, sets up a HeadlessHost and runs the program on it, alone or over a network
 * link. sleepUntil and idle both lead to advanceTo, which carries out the script actions that fall
 * due on the way. The host ends a run by throwing ProgramExit, while failure keeps a message that
 * runHeadless prints afterwards and that turns a status of 0 into 2. The player is told the status
 * last, once it is settled.
 */
#include "host/headless.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "base/errors.h"
#include "base/files.h"
#include "base/keyboard.h"
#include "host/demo.h"
#include "host/net_play.h"
#include "host/render.h"
#include "host/state_report.h"
#include "host/wav.h"
#include "video/screen.h"

namespace zax {

HeadlessHost::HeadlessHost(Script s) : script(std::move(s)) {}

void HeadlessHost::sleepUntil(double t) {
    advanceTo(std::max(time, t));
}

void HeadlessHost::idle() {
    // A read asks once before it looks; one that waits (or a picture that
    // waits for a key after it) asks again at every further step.
    if (player && askAgain && keyQueue.keyCount == 0) askPlayer(keyQueue.keyReads - 1, true);
    // askPlayer is given the read under way as keyReads - 1, number 4 when 5 reads have begun, so
    // asking again has to wait until there has been a first read.
    askAgain = keyQueue.keyReads > 0;
    advanceTo(time + idleStep);
}

void HeadlessHost::beforeKeyRead(long index) {
    if (!player) return;
    askPlayer(index, false);
    askAgain = false;
}

// Sends one view and waits for one answer. A failed exchange or an answer that does not parse sets
// failure and ends the run with status 2; an answer to quit ends it with 0 before any of its keys
// are queued.
void HeadlessHost::askPlayer(long index, bool waiting) {
    std::string error;
    auto failWith = [&](const std::string& why) {
        failure = "player: key read " + std::to_string(index) + ": " + why;
        throw ProgramExit{2};
    };
    if (!player->send(playerView(index, waiting, time), error)) failWith(error);
    auto line = player->receive(error);
    if (!line) failWith(error);
    auto answer = parsePlayerAnswer(*line, error);
    if (!answer) failWith(error);
    if (answer->quit) throw ProgramExit{0};
    // Keys beyond a full queue are lost, as the keyboard loses them.
    for (KeyPress key : answer->keys)
        pushKey(key);
}

void HeadlessHost::portWrite(std::uint16_t port, std::uint8_t value) {
    if (keepPortWrites) portWrites.push_back({time, port, value});
}

double HeadlessHost::dueTime(const ScriptAction& action) const {
    // An action timed from a wait counts from when the text showed: 0.5 after a wait that ended at
    // 3.2 falls due at 3.7.
    return action.sinceWait ? waitEnd + action.time : action.time;
}

void HeadlessHost::fail(const ScriptAction& action, const std::string& why) {
    failure = scriptName + ": line " + std::to_string(action.line) + ": " + why;
    throw ProgramExit{2};
}

// The screen does not change while the game waits, so that looking when a
// wait begins sees everything drawn.
void HeadlessHost::advanceTo(double t) {
    while (nextAction < script.actions.size()) {
        const ScriptAction& action = script.actions[nextAction];
        if (!waiting) {
            double due = dueTime(action);
            if (due > t) break;
            // Happens, for instance, to an action set for 5 seconds after a wait that ended at 6;
            // it cannot run at its time any more, so the run fails.
            if (due < time) {
                char at[32];
                std::snprintf(at, sizeof at, "%g", time);
                fail(action, std::string("its time had passed when the wait above ended (at ") +
                                 at + " seconds)");
            }
            // The clock stops at each action's own time on the way to t, so a sleep from 1 to 3
            // runs actions due at 1.5 and 2 at those times.
            time = due;
            lastActionTime = due;
            if (action.kind == ScriptAction::Kind::waitFor) {
                waiting = true;
                waitStart = due;
                // A new wait may look for another text on an unchanged screen, so the remembered
                // screen must go, or screenShows would answer no without looking.
                lookedAt.clear();
            }
        }
        if (waiting) {
            if (!screenShows(action.path)) {
                if (t <= waitStart + scriptWaitLimit) break;
                time = waitStart + scriptWaitLimit;
                fail(action, "\"" + action.path + "\" did not show in " +
                                 std::to_string(static_cast<int>(scriptWaitLimit)) +
                                 " virtual seconds");
            }
            waiting = false;
            waitEnd = lastActionTime = time;
            ++nextAction;
            continue;
        }
        run(script.actions[nextAction++]);
    }
    // With the last action at 12 and a runOn of 60 the run ends at 72; an infinite runOn makes
    // this never true.
    if (nextAction == script.actions.size() && t > lastActionTime + runOn) {
        time = lastActionTime + runOn;
        throw ProgramExit{0};
    }
    time = t;
}

bool HeadlessHost::screenShows(const std::string& text) {
    // Reading the rows back costs far more than comparing the memory.
    const std::uint8_t* memory =
        screen.mode == ScreenMode::graphics ? screen.frameBuffer.data() : screen.textChars.data();
    std::size_t size =
        screen.mode == ScreenMode::graphics ? screen.frameBuffer.size() : screen.textChars.size();
    auto mode = static_cast<std::uint8_t>(screen.mode);
    // The same memory in the same mode has already been searched in vain for this text. The mode
    // is kept as one extra last byte, and the size is compared first so that back and equal stay
    // within lookedAt, which is empty when a wait begins.
    if (lookedAt.size() == size + 1 && lookedAt.back() == mode &&
        std::equal(memory, memory + size, lookedAt.begin()))
        return false;
    lookedAt.assign(memory, memory + size);
    lookedAt.push_back(mode);
    for (const std::string& row : screenTextRows())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

void HeadlessHost::programEnded() {
    if (waiting && failure.empty()) {
        const ScriptAction& action = script.actions[nextAction];
        failure = scriptName + ": line " + std::to_string(action.line) +
                  ": the program ended before \"" + action.path + "\" showed";
    }
}

void HeadlessHost::run(const ScriptAction& action) {
    switch (action.kind) {
    case ScriptAction::Kind::key: pushKey(action.key); break;
    case ScriptAction::Kind::shot: {
        std::string error;
        // A failed shot or state file does not stop the run; the message stays in failure, where a
        // later one replaces it.
        if (!writePng(action.path, renderScreen(), error)) failure = error;
        break;
    }
    case ScriptAction::Kind::state: {
        std::ofstream out(action.path, std::ios::binary);
        out << stateReport(time);
        if (!out) failure = "cannot write " + action.path;
        break;
    }
    case ScriptAction::Kind::quit: throw ProgramExit{0};
    case ScriptAction::Kind::waitFor: break; // advanceTo looks at the screen
    }
}

void configureHeadlessHost(HeadlessHost& host, const Options& options) {
    host.keepPortWrites = !options.wav.empty();
    // A demo ends the run at its own end, however long it plays; a player
    // in another program ends it when it likes, or the program does.
    if (!options.play.empty() || options.playerPipe)
        host.runOn = std::numeric_limits<double>::infinity();
    if (!options.script.empty()) host.scriptName = options.script;
}

int runHeadless(const Options& options, void (*atEnd)(const HeadlessHost&)) {
    Script script;
    std::string error;
    if (!options.script.empty()) {
        // A script of a few hundred thousand lines at most.
        constexpr std::size_t scriptLargest = 16 << 20;
        auto text = readRegularFile(options.script, scriptLargest, error);
        if (!text) {
            std::cerr << "zaxball: script: " << error << "\n";
            return 2;
        }
        script = parseScript(*text, error);
        if (!error.empty()) {
            std::cerr << "zaxball: " << options.script << ": " << error << "\n";
            return 2;
        }
    }
    HeadlessHost host(std::move(script));
    configureHeadlessHost(host, options);
    PlayerPipe player;
    if (options.playerPipe) {
        // A player that has gone is a message, not the end of the process.
        std::signal(SIGPIPE, SIG_IGN);
        host.player = &player;
    }
    int status = 0;
    if (options.networked()) {
        NetLink link;
        if (!openNetLink(options, link, {})) return 3;
        host.idleStep = net::syncPeriod;
        status = runNetworked(host, options, link, false);
    } else {
        status = runGame(host, options);
    }
    // Comes before failure is looked at, so that a wait still open when the game ended is reported
    // and counts as failed.
    host.programEnded();
    if (atEnd) atEnd(host);
    if (!host.failure.empty()) {
        std::cerr << "zaxball: " << host.failure << "\n";
        if (status == 0) status = 2;
    }
    if (!options.wav.empty()) {
        if (!writeWav(options.wav, host.portWrites, host.time, error)) {
            std::cerr << "zaxball: " << error << "\n";
            if (status == 0) status = 2;
        }
    }
    if (host.player) {
        std::string ignored; // a player that has gone needs no end line
        player.send("end " + std::to_string(status), ignored);
    }
    return status;
}

} // namespace zax
