/*
 * Keeps the window's preferences as text, one setting a line, and turns key actions and volume
 * steps into game keys and a gain. Reading starts from the defaults and lets each well-formed line
 * replace one field, so a bad or unknown line costs only itself. An update reads the file into the
 * struct, changes that and writes the whole text anew, so remarks and unknown lines added by hand
 * do not survive it.
 */
#include "host/window_prefs.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>

#include "base/files.h"

namespace zax {

namespace {

// The comma stores the flag and then returns true, meaning the word was understood. An unknown
// word leaves `out` as it was.
bool parseFlag(const std::string& text, bool& out) {
    if (text == "yes" || text == "on" || text == "1") return out = true, true;
    if (text == "no" || text == "off" || text == "0") return out = false, true;
    return false;
}

// Indexed by the value of KeyAction, so the order must follow the enum. These are also the words
// in the file: a renamed one no longer matches lines already saved.
constexpr const char* actionNames[keyActionCount] = {"p1-left",  "p1-right", "p1-stop", "p2-left",
                                                     "p2-right", "p2-stop",  "pause"};

// The whole text must be a number within low to high: "12x", "+3" and an overflowing value fail.
// `out` is set only on success, so the caller's default stands otherwise.
bool parseInt(const std::string& value, int low, int high, int& out) {
    int n = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || p != value.data() + value.size() || n < low || n > high) return false;
    out = n;
    return true;
}

// A key name: printable, without blanks (SDL's names of keys have none
// but "Left Shift" and the like, written with '_' for the blank).
bool plausibleKeyName(const std::string& s) {
    if (s.empty() || s.size() > 32) return false;
    // Bytes above 127 fail as well: where char is signed they are negative and caught by the first
    // test, elsewhere by the second.
    for (char c : s)
        if (c <= ' ' || c > '~') return false;
    return true;
}

} // namespace

// Player 1 and pause are typed as characters; player 2's keys have a zero character and a code in
// the second field.
KeyPress gameKeyFor(KeyAction action) {
    switch (action) {
    case KeyAction::p1Left: return {'a', 0};
    case KeyAction::p1Right: return {'d', 0};
    case KeyAction::p1Stop: return {'s', 0};
    case KeyAction::p2Left: return {0, 75};
    case KeyAction::p2Right: return {0, 77};
    case KeyAction::p2Stop: return {0, 80};
    case KeyAction::pause: return {'p', 0};
    }
    return {};
}

const char* keyActionName(KeyAction action) {
    return actionNames[static_cast<int>(action)];
}

float volumeGain(bool soundOn, int volume) {
    if (!soundOn || volume < 1) return 0;
    if (volume > volumeSteps) volume = volumeSteps;
    // The top step gives 10 to the power 0, a gain of 1; each step below takes volumeStepDb
    // decibels off. Volume 0 never gets here, as it means silence and not the quietest step.
    return static_cast<float>(std::pow(10.0, -(volumeSteps - volume) * volumeStepDb / 20.0));
}

WindowPrefs parseWindowPrefs(const std::string& text) {
    WindowPrefs prefs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        // Only the first two words count here, so "scale 2   # 0: the largest" reads as scale and
        // 2. A remark line has "#" as its key and matches no setting. When a setting is repeated,
        // the last valid line wins.
        if (!(fields >> key >> value)) continue;
        if (key == "scale") {
            parseInt(value, 0, 16, prefs.scale);
        } else if (key == "volume") {
            parseInt(value, 1, volumeSteps, prefs.volume);
        } else if (key == "sound") {
            parseFlag(value, prefs.sound);
        } else if (key == "key") {
            std::string physical;
            // A binding has a third word, as in "key p1-left q"; without a usable one the line is
            // skipped.
            if (!(fields >> physical) || !plausibleKeyName(physical)) continue;
            for (int a = 0; a < keyActionCount; ++a)
                if (value == actionNames[a]) prefs.keys[static_cast<std::size_t>(a)] = physical;
        } else if (key == "fullscreen") {
            parseFlag(value, prefs.fullscreen);
        } else if (key == "aspect") {
            parseFlag(value, prefs.aspect);
        }
    }
    return prefs;
}

WindowPrefs readWindowPrefs(const std::filesystem::path& file, std::string* problem) {
    std::string error;
    bool missing = false;
    auto text = readRegularFile(file, windowPrefsLargest, error, &missing);
    if (!text) {
        // A missing file is no problem, just the defaults; other failures are reported but give
        // the defaults too.
        if (problem && !missing) *problem = error;
        return WindowPrefs{};
    }
    return parseWindowPrefs(*text);
}

std::string windowPrefsText(const WindowPrefs& prefs) {
    std::ostringstream out;
    out << "# Zaxball's window (zaxball-setup writes it; so does the game when\n"
           "# Alt+Enter switches fullscreen, the window is resized or the quick\n"
           "# menu changes something)\n"
        << "scale " << prefs.scale << "          # 0: the largest that fits\n"
        << "fullscreen " << (prefs.fullscreen ? "yes" : "no") << "\n"
        << "aspect " << (prefs.aspect ? "yes" : "no") << "       # no: square pixels\n"
        << "sound " << (prefs.sound ? "yes" : "no") << "        # the quick menu's (F1)\n"
        << "volume " << prefs.volume << "          # 1 to " << volumeSteps << ", " << volumeStepDb
        << " dB a step\n";
    for (int a = 0; a < keyActionCount; ++a)
        if (!prefs.keys[static_cast<std::size_t>(a)].empty())
            out << "key " << actionNames[a] << " " << prefs.keys[static_cast<std::size_t>(a)]
                << "\n";
    return out.str();
}

bool writeWindowPrefs(const std::filesystem::path& file, const WindowPrefs& prefs,
                      std::string& error) {
    return replaceWholeFile(file, windowPrefsText(prefs), error);
}

bool updateWindowPrefs(const std::filesystem::path& file,
                       const std::function<void(WindowPrefs&)>& change, std::string& error) {
    return updateWholeFile(
        file, windowPrefsLargest,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            // The change is made to what the file holds now, not to a copy read earlier, so
            // settings that `change` leaves alone keep their saved values.
            WindowPrefs prefs = current ? parseWindowPrefs(*current) : WindowPrefs{};
            change(prefs);
            return windowPrefsText(prefs);
        },
        error);
}

} // namespace zax
