// Headless scripts: parsed; a valid script's times run forward and stay
// within the limit, so that every run ends.
#include <string>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    zax::Script script = zax::parseScript(std::string(data, data + size), error);
    if (!error.empty() && !script.actions.empty()) __builtin_trap();
    double previous = 0;
    for (const auto& a : script.actions) {
        if (!(a.time >= previous) || !(a.time <= zax::scriptTimeLimit)) __builtin_trap();
        previous = a.time;
    }
    return 0;
}
