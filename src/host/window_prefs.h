#pragma once
// The window's preferences, kept beside SETTINGS.CFG: written by
// zaxball-setup, and by the game when the player switches fullscreen with
// Alt+Enter or resizes the window. An option on the command line wins.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "base/key_codes.h"

namespace zax {

inline constexpr const char* windowPrefsFileName = "window.cfg";

// The game's keys a player may move to other physical keys.
enum class KeyAction { p1Left, p1Right, p1Stop, p2Left, p2Right, p2Stop, pause };
inline constexpr int keyActionCount = 7;
// The key the game reads for an action, and its name in the file.
KeyPress gameKeyFor(KeyAction action);
const char* keyActionName(KeyAction action);

// The host's volume: steps of volumeStepDb down from full at volumeSteps.
inline constexpr int volumeSteps = 8;
inline constexpr double volumeStepDb = 3.0;
// The gain of the output for a volume step (1 to volumeSteps), 0 with the
// sound off.
float volumeGain(bool soundOn, int volume);

struct WindowPrefs {
    int scale = 0; // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;
    bool sound = true; // the host's output; the game's own switch is SETTINGS.CFG's
    int volume = volumeSteps;
    // Physical keys by the host's key names, by KeyAction; empty for the
    // game's own key.
    std::array<std::string, keyActionCount> keys{};
};

// A few lines of text; anything longer is not this file.
inline constexpr std::size_t windowPrefsLargest = 64 * 1024;

// Missing file, unknown lines and bad values leave the defaults; a file that
// is there but cannot be read (a FIFO, a device, too long) says why in
// `problem`.
WindowPrefs readWindowPrefs(const std::filesystem::path& file, std::string* problem = nullptr);
WindowPrefs parseWindowPrefs(const std::string& text);
std::string windowPrefsText(const WindowPrefs& prefs);
// Replaces the file whole, never leaving half of one.
bool writeWindowPrefs(const std::filesystem::path& file, const WindowPrefs& prefs,
                      std::string& error);
// Changes what `change` sets and keeps the rest as the file holds it then,
// under the lock of the file's folder: a change another program made in
// the meantime stays.
bool updateWindowPrefs(const std::filesystem::path& file,
                       const std::function<void(WindowPrefs&)>& change, std::string& error);

} // namespace zax
