#pragma once
// The command line.
#include <cstdint>
#include <optional>
#include <string>

namespace zax {

struct Options {
    std::string dir = ".";
    std::optional<std::uint64_t> seed;
    int scale = 0; // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;
    std::string record;
    std::string play;
    std::string stats;
    std::string endState;
    bool headless = false;
    std::string script;
    std::string wav;
    bool help = false;
    bool version = false;
};

// The options, or an error message for a command line that is not valid.
struct ParsedOptions {
    Options options;
    std::string error;
};
ParsedOptions parseOptions(int argc, char** argv);
std::string usageText();
std::string versionText();

} // namespace zax
