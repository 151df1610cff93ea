#pragma once
// Headless scripts: one timed action per line.
#include <string>
#include <vector>

#include "base/key_codes.h"

namespace zax {

// The latest time a script may name, in virtual seconds (about 11.5 days): far
// beyond any test, and small enough that the run's millisecond steps still
// add up exactly, so that every script ends.
constexpr double scriptTimeLimit = 1e6;

struct ScriptAction {
    enum class Kind { key, shot, state, quit } kind;
    double time = 0;  // virtual seconds from program start
    KeyPress key{};   // for key
    std::string path; // for shot and state
};

struct Script {
    std::vector<ScriptAction> actions; // in time order
    double lastTime = 0;
};

// The script, or an error "line N: ..." in `error`.
Script parseScript(const std::string& text, std::string& error);

} // namespace zax
