#pragma once
// The window's preferences, kept beside SETTINGS.CFG: written by
// zaxball-setup, and by the game when the player switches fullscreen with
// Alt+Enter or resizes the window. An option on the command line wins.
#include <filesystem>
#include <string>

namespace zax {

inline constexpr const char* windowPrefsFileName = "window.cfg";

struct WindowPrefs {
    int scale = 0; // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;
};

// Missing file, unknown lines and bad values leave the defaults.
WindowPrefs readWindowPrefs(const std::filesystem::path& file);
// Replaces the file whole, never leaving half of one.
bool writeWindowPrefs(const std::filesystem::path& file, const WindowPrefs& prefs,
                      std::string& error);

} // namespace zax
