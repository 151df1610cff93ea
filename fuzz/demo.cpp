// Demo files: parsed; a valid demo names increasing key reads within the
// limit and an end after its last key.
#include <string>

#include "host/demo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    zax::Demo demo = zax::parseDemo(std::string(data, data + size), error);
    if (!error.empty()) return 0;
    long previous = -1;
    for (const auto& k : demo.keys) {
        if (k.index <= previous || k.index > zax::demoIndexLimit) __builtin_trap();
        previous = k.index;
    }
    if (demo.end <= previous || demo.end > zax::demoIndexLimit + 1) __builtin_trap();
    return 0;
}
