#pragma once
// The window's preferences, kept beside SETTINGS.CFG: written by
// zaxball-setup, and by the game when the player switches fullscreen with
// Alt+Enter or resizes the window. An option on the command line wins.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace zax {

inline constexpr const char* windowPrefsFileName = "window.cfg";

struct WindowPrefs {
    int scale = 0; // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;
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
