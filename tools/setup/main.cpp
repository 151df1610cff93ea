// zaxball-setup: the game's settings (sound, speed) and its window (scale,
// fullscreen, aspect correction), written where the game reads them. With
// options it changes what they name; without, it asks in the terminal.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dialogue.h"
#include "host/user_dirs.h"
#include "setup_files.h"

namespace {

namespace fs = std::filesystem;
using namespace zax;
using namespace zax::setup;

const char* const usage =
    "usage: zaxball-setup [options]\n"
    "  --sound on|off        sound effects\n"
    "  --speed SPEED         normal, slow, slower, nowait, or a frame delay from 0 to 1\n"
    "  --scale N|auto        window scale, 1 to 16, or the largest that fits\n"
    "  --fullscreen on|off   start in fullscreen\n"
    "  --aspect on|off       the 4:3 picture (off: square pixels)\n"
    "  --volume N|off        the window's volume, 1 to 8 (3 dB a step), or silent\n"
    "  --key ACTION=KEY      a physical key for p1-left, p1-right, p1-stop, p2-left,\n"
    "                        p2-right, p2-stop or pause, by SDL's name (J, Left,\n"
    "                        Keypad_4); ACTION= gives the game's own key back\n"
    "  --dir DIR             the settings of a game played with zaxball --dir DIR\n"
    "  --show                show the settings and where they are kept\n"
    "  --help, --version\n"
    "Without options it asks for each setting in the terminal.\n";

// What the command line asked for. An empty optional means the option was not given, so that a
// value of off, 0 or auto can still be told from silence. A repeated option keeps its last value;
// keys collect in order.
struct Request {
    std::optional<std::string> dir;
    std::optional<bool> sound, fullscreen, aspect;
    std::optional<float> frameDelay;
    std::optional<int> scale, volume; // volume 0: silent
    std::vector<std::pair<KeyAction, std::string>> keys;
    bool show = false;
    // The optionals are tested for being set, not for their value: --sound off is a change.
    // Neither --dir nor --show counts, so with those alone nothing is written without a dialogue.
    bool changes() const {
        return sound || fullscreen || aspect || frameDelay || scale || volume || !keys.empty();
    }
};

// Silence is spelled off and comes back as 0; the digit 0 itself is refused. Only one character is
// read, so volumeSteps must not exceed 9.
std::optional<int> parseVolume(const std::string& v) {
    if (v == "off") return 0;
    if (v.size() == 1 && v[0] >= '1' && v[0] < '1' + volumeSteps) return v[0] - '0';
    return std::nullopt;
}

// Splits at the first equals sign, so the key may contain one itself: pause== gives the key "=".
// With nothing after the sign the key is empty, which is valid and takes the player's own choice
// away.
std::optional<std::pair<KeyAction, std::string>> parseKey(const std::string& v) {
    auto eq = v.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string action = v.substr(0, eq), key = v.substr(eq + 1);
    // Blanks, control characters and bytes outside ASCII are refused whether char is signed or
    // not: such a byte is either negative or above '~'.
    for (char c : key)
        if (c <= ' ' || c > '~') return std::nullopt;
    if (key.size() > 32) return std::nullopt;
    for (int a = 0; a < keyActionCount; ++a)
        if (action == keyActionName(static_cast<KeyAction>(a)))
            return std::pair{static_cast<KeyAction>(a), key};
    return std::nullopt;
}

// The request, or a message for a command line that is not valid.
std::string parse(const std::vector<std::string>& args, Request& r) {
    // Stops at the first error, which may leave the request half filled; it is fit for use only
    // when the returned message is empty.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--show") {
            r.show = true;
            continue;
        }
        // Past this point an option needs a value. An unknown word at the end of the line lands
        // here too, hence the message that names both causes.
        if (i + 1 >= args.size()) return "unknown option '" + a + "', or it needs a value";
        // The next argument is taken whatever it looks like: --dir --show names a directory called
        // --show.
        const std::string& v = args[++i];
        bool ok = true;
        // The assignment yields the optional itself, so one step stores the value and tells
        // whether it parsed. The options below work alike.
        if (a == "--sound")
            ok = (r.sound = parseSwitch(v)).has_value();
        else if (a == "--fullscreen")
            ok = (r.fullscreen = parseSwitch(v)).has_value();
        else if (a == "--aspect")
            ok = (r.aspect = parseSwitch(v)).has_value();
        else if (a == "--speed")
            ok = (r.frameDelay = parseSpeed(v)).has_value();
        else if (a == "--scale")
            ok = (r.scale = parseScale(v)).has_value();
        else if (a == "--volume")
            ok = (r.volume = parseVolume(v)).has_value();
        else if (a == "--key") {
            auto key = parseKey(v);
            ok = key.has_value();
            if (key) r.keys.push_back(*key);
        } else if (a == "--dir")
            r.dir = v;
        else
            return "unknown option '" + a + "'";
        if (!ok) return "'" + v + "' is not a value for " + a;
    }
    return "";
}

void show(const fs::path& dir, const GameSettings& s, const WindowPrefs& w) {
    // Empty for a delay outside the named speeds; then the figure stands alone.
    std::string name = speedName(s.frameDelay);
    std::cout << "settings in " << (dir / settingsFileName).string() << "\n"
              << "  sound       " << (s.soundOn ? "on" : "off") << "\n"
              << "  speed       " << (name.empty() ? "" : name + ", ") << "frame delay "
              << formatDelay(s.frameDelay) << "\n"
              << "window in " << (dir / windowPrefsFileName).string() << "\n"
              << "  scale       " << (w.scale ? std::to_string(w.scale) : "auto") << "\n"
              << "  fullscreen  " << (w.fullscreen ? "on" : "off") << "\n"
              << "  aspect      " << (w.aspect ? "on" : "off") << "\n"
              << "  volume      " << (w.sound ? std::to_string(w.volume) : "off") << "\n";
    // Actions left on the game's own key have an empty entry and are not listed.
    for (int a = 0; a < keyActionCount; ++a) {
        const std::string& k = w.keys[static_cast<std::size_t>(a)];
        if (!k.empty())
            std::cout << "  key         " << keyActionName(static_cast<KeyAction>(a)) << "=" << k
                      << "\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looked for before anything is parsed, so help and version answer even when the rest of the
    // command line is wrong.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") return std::cout << usage, 0;
        if (a == "--version") return std::cout << "zaxball-setup 0.1.0\n", 0;
    }
    Request r;
    // Exit status 2 means a bad command line or game files that were not located; 1 means that the
    // input ended or that writing failed.
    if (std::string error = parse(args, r); !error.empty()) {
        std::cerr << "zaxball-setup: " << error << "\nTry 'zaxball-setup --help'.\n";
        return 2;
    }
    GamePlaces places = locateGameFiles(r.dir, currentExecutable(), currentEnvironment());
    if (!places.error.empty()) {
        std::cerr << "zaxball-setup: " << places.error << "\n";
        return 2;
    }
    const fs::path dir = places.files.configDir;
    std::cerr << useGamePlaces(places);
    // Three layers, the later replacing the earlier whole: the built-in defaults, the shipped
    // settings, the player's own file. A file that gives no settings leaves the layer below in
    // force, and a read problem is reported without ending the run.
    GameSettings settings;
    std::string problem;
    if (!places.shippedDir.empty())
        if (auto shipped = readGameSettings(places.shippedDir / settingsFileName, &problem))
            settings = *shipped;
    if (auto current = readGameSettings(dir / settingsFileName, &problem)) settings = *current;
    WindowPrefs window = readWindowPrefs(dir / windowPrefsFileName, &problem);
    if (!problem.empty()) std::cerr << "zaxball-setup: " << problem << "\n";
    // The values as read, kept so that the writing step can tell what was changed here.
    const GameSettings readSettings = settings;
    const WindowPrefs readWindow = window;

    // With changes on the same command line --show does not end the run here; the closing call to
    // show prints the result.
    if (r.show && !r.changes()) {
        show(dir, settings, window);
        return 0;
    }
    if (r.changes()) {
        if (r.sound) settings.soundOn = *r.sound;
        if (r.frameDelay) settings.frameDelay = *r.frameDelay;
        if (r.scale) window.scale = *r.scale;
        if (r.fullscreen) window.fullscreen = *r.fullscreen;
        if (r.aspect) window.aspect = *r.aspect;
        // Turning the sound off leaves the volume alone: a window at 5 is stored as silent with
        // volume 5.
        if (r.volume) {
            window.sound = *r.volume > 0;
            if (*r.volume > 0) window.volume = *r.volume;
        }
        // In command-line order, so the last key given for an action wins.
        for (const auto& [action, key] : r.keys)
            window.keys[static_cast<std::size_t>(action)] = key;
    } else {
        std::cout << "Zaxball setup: the settings in " << dir.string()
                  << " (Enter keeps the value in brackets)\n";
        // Answers given before the input ended are in these two structs and nowhere else, so
        // leaving here discards them.
        if (!askSettings(std::cin, std::cout, settings, window)) {
            std::cerr << "zaxball-setup: the input ended; nothing written\n";
            return 1;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        // A false result without an error means the directory was there after all, made by someone
        // else since the test above, and is no failure.
        if (!fs::create_directories(dir, ec) && ec) {
            std::cerr << "zaxball-setup: cannot make the directory " << dir.string() << ": "
                      << ec.message() << "\n";
            return 1;
        }
        // Applies only to a directory made just now; one that existed keeps its permissions. A
        // failure here is ignored.
        fs::permissions(dir, fs::perms::owner_all, ec); // the player's own, as the game makes it
    }
    // Only what was changed here is written over what the files hold now:
    // another program's change made in the meantime stays.
    auto changeSettings = [&](GameSettings& s) {
        // A value named by an option is written even when it equals what was read: --sound on wins
        // over another program that switched it off in the meantime.
        if (settings.soundOn != readSettings.soundOn || r.sound) s.soundOn = settings.soundOn;
        if (settings.frameDelay != readSettings.frameDelay || r.frameDelay)
            s.frameDelay = settings.frameDelay;
        // Takes the merged result back, so that show prints what went into the file, including
        // others' changes.
        settings = s;
    };
    auto changeWindow = [&](WindowPrefs& w) {
        if (window.scale != readWindow.scale || r.scale) w.scale = window.scale;
        if (window.fullscreen != readWindow.fullscreen || r.fullscreen)
            w.fullscreen = window.fullscreen;
        if (window.aspect != readWindow.aspect || r.aspect) w.aspect = window.aspect;
        if (window.sound != readWindow.sound || r.volume) w.sound = window.sound;
        if (window.volume != readWindow.volume || r.volume) w.volume = window.volume;
        for (std::size_t a = 0; a < w.keys.size(); ++a)
            if (window.keys[a] != readWindow.keys[a]) w.keys[a] = window.keys[a];
        window = w;
    };
    std::string error;
    // The window file is touched only after the settings were written, so a failure there leaves
    // the new settings in place. readSettings is the base: a first SETTINGS.CFG starts from the
    // shipped values, not from the built-in defaults.
    if (!updateGameSettings(dir / settingsFileName, readSettings, changeSettings, error) ||
        !updateWindowPrefs(dir / windowPrefsFileName, changeWindow, error)) {
        std::cerr << "zaxball-setup: " << error << "\n";
        return 1;
    }
    show(dir, settings, window);
    return 0;
}
