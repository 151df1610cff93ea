/*
 * Decides which directories the game reads from and writes to, and readies the player's own.
 * locateGameFiles() turns the --dir option, the executable's path and the environment into a
 * GamePlaces without creating anything. prepareUserFiles() then makes the player's directories and
 * first copies for an installed game, and useGamePlaces() puts the choice into effect. The last
 * two return their problems as finished message lines, empty when all went well.
 */
#include "host/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace zax {

namespace fs = std::filesystem;

namespace {

constexpr const char* highScoreName = "HIGHS.DAT";
constexpr const char* probeName = "ZAXBALL.SND"; // every game directory has the sound bank

// Unset and empty variables both come back as an empty string.
std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// With the error code, a directory that is missing or cannot be read counts as no game directory
// instead of throwing.
bool isGameDir(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / probeName, ec);
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> baseDir(const std::string& xdg, const std::string& home,
                                const char* fallback) {
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg);
    // A relative home would make the player's directories depend on where the game was started.
    if (home.empty() || !fs::path(home).is_absolute()) return std::nullopt;
    return fs::path(home) / fallback;
}

// Returns an empty string on success, otherwise the reason.
std::string copyFile(const fs::path& from, const fs::path& to) {
    std::string error;
    auto bytes = readRegularFile(from, largestGameFile(from.filename().string()), error);
    if (!bytes) return error;
    // Written anew rather than copied: the shipped file may be read-only,
    // and the player's copy must not be.
    if (!replaceWholeFile(to, *bytes, error)) return error;
    return "";
}

} // namespace

Environment currentEnvironment() {
    Environment env{variable("HOME"), variable("XDG_CONFIG_HOME"), variable("XDG_DATA_HOME")};
    // Without HOME the user database is asked for the home directory; if that has none either, it
    // stays empty and baseDir() can use only the XDG variables.
    if (env.home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) env.home = pw->pw_dir;
    return env;
}

fs::path currentExecutable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

// A `game` directory beside the executable wins over an installed one. For /usr/bin/zaxball the
// second place tried is /usr/share/zaxball.
fs::path shippedGameDir(const fs::path& exe) {
    if (exe.empty()) return {};
    fs::path exeDir = exe.parent_path();
    if (isGameDir(exeDir / "game")) return exeDir / "game";
    fs::path shipped = (exeDir.parent_path() / "share" / "zaxball").lexically_normal();
    return isGameDir(shipped) ? shipped : fs::path();
}

GamePlaces locateGameFiles(const std::optional<std::string>& dir, const fs::path& exe,
                           const Environment& env) {
    GamePlaces places;
    // One directory serves for reading, writing and settings. shippedDir stays empty in these
    // cases, which tells prepareUserFiles() that there is nothing to do.
    auto oneDir = [&](const fs::path& d) {
        places.files = FileLocations{{d}, d, d};
        return places;
    };
    if (dir) return oneDir(dir->empty() ? "." : *dir);
    fs::path shipped = shippedGameDir(exe);
    if (shipped.empty()) return oneDir(".");
    // This matches because shippedGameDir() builds the path in the same way.
    if (shipped == exe.parent_path() / "game") {
        places.ownDirs = {exe.parent_path()};
        return oneDir(shipped);
    }

    places.shippedDir = shipped;
    auto config = baseDir(env.xdgConfigHome, env.home, ".config");
    auto data = baseDir(env.xdgDataHome, env.home, ".local/share");
    if (!config || !data) {
        // `files` is not filled in here, so the caller must look at `error` before using the
        // places.
        places.error = "no home directory for the player's files: set HOME, or give --dir DIR";
        return places;
    }
    fs::path userData = *data / "zaxball";
    places.files = FileLocations{{userData, shipped}, userData, *config / "zaxball"};
    return places;
}

std::string prepareUserFiles(const GamePlaces& places) {
    if (places.shippedDir.empty()) return "";
    const FileLocations& f = places.files;
    std::string problems;
    auto note = [&](const std::string& line) { problems += "zaxball: " + line + "\n"; };
    std::error_code ec;
    // Asked before the loop below creates the directory; afterwards the answer would always be no.
    bool firstRun = !fs::exists(f.configDir, ec);
    for (const fs::path& d : {f.configDir, f.writeDir}) {
        if (fs::is_directory(d, ec)) continue;
        fs::create_directories(d, ec);
        if (ec) {
            note("cannot make the directory " + d.string() + ": " + ec.message());
            continue;
        }
        // The player's own, as the XDG base directories want them.
        fs::permissions(d, fs::perms::owner_all, ec);
    }
    // Settings are copied on the first run only, so a settings file the player deletes later is
    // not put back. The high scores below are copied whenever the player has none.
    if (firstRun && !findFileIn(f.configDir, settingsFileName) &&
        fs::exists(places.shippedDir / settingsFileName))
        if (auto e = copyFile(places.shippedDir / settingsFileName, f.configDir / settingsFileName);
            !e.empty())
            note(e);
    if (!findFileIn(f.writeDir, highScoreName) && fs::exists(places.shippedDir / highScoreName))
        if (auto e = copyFile(places.shippedDir / highScoreName, f.writeDir / highScoreName);
            !e.empty())
            note(e);
    return problems;
}

std::string useGamePlaces(const GamePlaces& places) {
    setFileLocations(places.files);
    for (const fs::path& d : places.ownDirs)
        addOwnFolder(d);
    std::string lines = removeStaleTemporaries(places.files.writeDir);
    // When one directory serves both purposes it is cleared once, not twice.
    if (places.files.configDir != places.files.writeDir)
        lines += removeStaleTemporaries(places.files.configDir);
    std::string problems;
    std::size_t start = 0;
    // Gives each line the program's prefix: two lines `a` and `b` become `zaxball: a` and
    // `zaxball: b`.
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        problems += "zaxball: " + lines.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return problems;
}

} // namespace zax
