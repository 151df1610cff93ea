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

// How long a waitfor looks for its text before the run ends, in virtual
// seconds: far longer than any screen takes to come up.
constexpr double scriptWaitLimit = 120;

struct ScriptAction {
    enum class Kind { key, shot, state, quit, waitFor } kind;
    // Virtual seconds from program start; with sinceWait, from the moment the
    // latest waitfor above found its text, known only when the run gets there.
    double time = 0;
    KeyPress key{};   // for key
    std::string path; // for shot and state; the text for waitFor
    bool sinceWait = false;
    int line = 0; // in the script, for messages
};

struct Script {
    std::vector<ScriptAction> actions; // in script order
};

// The script, or an error "line N: ..." in `error`.
Script parseScript(const std::string& text, std::string& error);

} // namespace zax
