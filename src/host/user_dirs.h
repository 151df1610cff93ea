#pragma once
// Where the game's files live. Three cases:
// - `--dir DIR`: everything in DIR, read and written (the portable game);
// - a program beside a `game/` directory (the build tree): everything there;
// - an installed program, with its data in ../share/zaxball: that data is
//   read after the player's own data directory, and everything the game
//   writes goes to the player's directories (XDG base directories):
//   SETTINGS.CFG and the window preferences in $XDG_CONFIG_HOME/zaxball,
//   HIGHS.DAT and screenshots in $XDG_DATA_HOME/zaxball.
// A program found in none of these places reads and writes the current
// directory, as the game always did.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"

namespace zax {

struct Environment {
    std::string home, xdgConfigHome, xdgDataHome;
};
Environment currentEnvironment();
// The running program's own file, or an empty path.
std::filesystem::path currentExecutable();

// The game's own data for a program at `exe`: the build tree's game
// directory beside it or the installed share/zaxball; empty when neither.
std::filesystem::path shippedGameDir(const std::filesystem::path& exe);

struct GamePlaces {
    FileLocations files;
    std::filesystem::path shippedDir;           // the installed data; empty for one directory
    std::string error;                          // no place for the player's files
    std::vector<std::filesystem::path> ownDirs; // beyond the file locations: the build tree
};
GamePlaces locateGameFiles(const std::optional<std::string>& dir, const std::filesystem::path& exe,
                           const Environment& env);

// The player's directories made where missing; on the first run (no
// configuration directory yet) the shipped SETTINGS.CFG is copied in, and a
// HIGHS.DAT missing from the player's data is copied from the shipped one.
// Problems are returned as lines for standard error; the game goes on.
std::string prepareUserFiles(const GamePlaces& places);

// The places made the ones the file layer uses (where files are found and
// written, which folders are the game's own), and the leftovers of rewrites
// that did not finish removed from the folders written to. Problems are
// returned as lines for standard error.
std::string useGamePlaces(const GamePlaces& places);

} // namespace zax
