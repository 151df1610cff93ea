#pragma once
// The command line.
#include <cstdint>
#include <optional>
#include <string>

#include "base/files.h"

namespace zax {

struct Options {
    std::string dir = ".";
    bool dirGiven = false;
    // Where the files are, when the program has worked it out; else `dir`.
    std::optional<FileLocations> files;
    std::optional<std::uint64_t> seed;
    int scale = 0; // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;
    bool scaleGiven = false, fullscreenGiven = false, aspectGiven = false;
    std::string windowPrefsFile; // where the window's changes are remembered; empty: nowhere
    std::string record;
    std::string play;
    std::string stats;
    std::string endState;
    bool headless = false;
    std::string script;
    std::string wav;
    bool playerPipe = false; // headless: the keys from a player on stdin and stdout
    std::string playLevel;   // one game on this level, then the end
    int players = 0;         // with playLevel: 1 against the computer, 2 two players
    // Network play: host (listening on netPort, 0 for any free one) or join.
    bool netHost = false;
    std::uint16_t netPort = 24950;
    std::string join;
    double netWait = 3600; // seconds the host waits for its guest
    int netDelay = 0;      // > 0: a fixed delay in sync points (tests, measuring)
    // Through a room server: create a room (you are player 1) or join one
    // by its code (player 2).
    std::string online; // the server, HOST[:PORT]
    bool createRoom = false;
    std::string roomCode;  // as the player typed it
    std::string watchCode; // a spectator of this room
    bool networked() const { return netHost || !join.empty() || !online.empty(); }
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
// The run's file locations made current.
void useFileLocations(const Options& options);
// The remembered window where the command line says nothing.
struct WindowPrefs;
void applyWindowPrefs(Options& options, const WindowPrefs& prefs);
std::string versionText();

} // namespace zax
