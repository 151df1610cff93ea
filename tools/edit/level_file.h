#pragma once
// Level files as the game reads them (any spread of the 99 numbers over
// lines, separated by commas, blanks or line ends) and as the editor writes
// them: the wall style on a line, then the seven rows of fourteen.
#include <filesystem>
#include <optional>
#include <string>

#include "model.h"

namespace zax::edit {

// The level in a file's text, read by the game's own field rules; nothing
// with a reason when the text ends before its 99th number.
std::optional<Level> parseLevel(const std::string& text, std::string& error);
std::string formatLevel(const Level& level);

// A name the game's menu can take: 1 to 8 letters and digits.
bool isMenuName(const std::string& name);

// Reads a level file; nothing with a reason when it is missing or short.
std::optional<Level> readLevel(const std::filesystem::path& file, std::string& error);
// Replaces the file whole (as the game replaces its high score table): the
// old file stays until the new one is on disk, a link's target is written,
// the file's permissions stay, and a read-only file is left alone.
bool writeLevel(const std::filesystem::path& file, const Level& level, std::string& error);

// Where unsaved work of a level file is kept while editing.
std::filesystem::path autosavePath(const std::filesystem::path& levelFile);

} // namespace zax::edit
