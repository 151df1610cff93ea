#include "host/headless.h"

#include <algorithm>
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

namespace zax {

HeadlessHost::HeadlessHost(Script s) : script(std::move(s)) {
    deadline = script.lastTime + runOnAfterScript;
}

void HeadlessHost::sleepUntil(double t) {
    advanceTo(std::max(time, t));
}

void HeadlessHost::idle() {
    advanceTo(time + idleStep);
}

void HeadlessHost::portWrite(std::uint16_t port, std::uint8_t value) {
    if (keepPortWrites) portWrites.push_back({time, port, value});
}

void HeadlessHost::advanceTo(double t) {
    while (nextAction < script.actions.size() && script.actions[nextAction].time <= t) {
        time = std::max(time, script.actions[nextAction].time);
        run(script.actions[nextAction++]);
    }
    if (t > deadline) {
        time = deadline;
        throw ProgramExit{0};
    }
    time = t;
}

void HeadlessHost::run(const ScriptAction& action) {
    switch (action.kind) {
    case ScriptAction::Kind::key: pushKey(action.key); break;
    case ScriptAction::Kind::shot: {
        std::string error;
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
    }
}

void configureHeadlessHost(HeadlessHost& host, const Options& options) {
    host.keepPortWrites = !options.wav.empty();
    // A demo ends the run at its own end, however long it plays.
    if (!options.play.empty()) host.deadline = std::numeric_limits<double>::infinity();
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
    int status = 0;
    if (options.networked()) {
        NetLink link;
        if (!openNetLink(options, link, {})) return 3;
        host.idleStep = net::syncPeriod;
        status = runNetworked(host, options, link, false);
    } else {
        status = runGame(host, options);
    }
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
    return status;
}

} // namespace zax
