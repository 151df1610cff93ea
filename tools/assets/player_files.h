#pragma once
// The player's own files: the first high score table and the settings. They
// are written only where missing, so a rebuild never resets a player's scores.
#include <filesystem>
#include <string>

namespace zax::art {

std::string firstHighScoreTable(); // ten records, best first, as the game writes them
std::string defaultSettings();     // one frame per refresh, sound on

// Writes each of HIGHS.DAT and SETTINGS.CFG into dir unless it is there already.
void writeMissingPlayerFiles(const std::filesystem::path& dir);

} // namespace zax::art
