#pragma once
// What zaxball-setup reads and writes: the two values of SETTINGS.CFG and
// the window preferences, and the named game speeds.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/window_prefs.h"

namespace zax::setup {

struct GameSettings {
    float frameDelay = 0.001f; // delay units (about 1.05 s) waited after every frame
    bool soundOn = true;
};

struct Speed {
    const char* name;
    float frameDelay;
    const char* effect;
};
// The game paces itself by the 70 Hz retrace: a delay shorter than one
// refresh keeps one frame a refresh, longer ones skip refreshes.
const std::vector<Speed>& speeds();
// A speed by name, or a frame delay from 0 to maxFrameDelay written as a number.
std::optional<float> parseSpeed(const std::string& text);
constexpr float maxFrameDelay = 1.0f;
// The name of a delay, or empty when it has none.
std::string speedName(float frameDelay);
std::string formatDelay(float frameDelay);

// The settings in the file; nothing when it is missing or unreadable, and
// then, for a file that is there but cannot be read, why in `problem`.
std::optional<GameSettings> readGameSettings(const std::filesystem::path& file,
                                             std::string* problem = nullptr);
std::optional<GameSettings> parseGameSettings(const std::string& text);
std::string gameSettingsText(const GameSettings& settings);
// Replaces the file whole; false with a reason.
bool writeGameSettings(const std::filesystem::path& file, const GameSettings& settings,
                       std::string& error);
// Applies `change` to the settings as the file holds them at the moment of
// writing (`base` when it holds none), under the lock of the file's folder,
// so that what another program wrote in the meantime stays.
bool updateGameSettings(const std::filesystem::path& file, const GameSettings& base,
                        const std::function<void(GameSettings&)>& change, std::string& error);

std::optional<bool> parseSwitch(const std::string& text); // on/off, yes/no
std::optional<int> parseScale(const std::string& text);   // 1..16, or auto (0)

} // namespace zax::setup
