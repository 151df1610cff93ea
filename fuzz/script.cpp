// Headless scripts: parsed; a valid script's times run forward and stay
// within the limit, so that every run ends. Times after a waitfor count from
// its end, which comes no sooner than its start.
#include <string>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    zax::Script script = zax::parseScript(std::string(data, data + size), error);
    if (!error.empty() && !script.actions.empty()) __builtin_trap();
    double previous = 0, waitStart = 0;
    for (const auto& a : script.actions) {
        double earliest = (a.sinceWait ? waitStart : 0) + a.time;
        if (!(a.time >= 0) || !(earliest >= previous) || !(earliest <= zax::scriptTimeLimit))
            __builtin_trap();
        if (a.kind == zax::ScriptAction::Kind::waitFor && a.path.empty()) __builtin_trap();
        previous = earliest;
        if (a.kind == zax::ScriptAction::Kind::waitFor) waitStart = earliest;
    }
    return 0;
}
