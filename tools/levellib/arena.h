#pragma once
// A level file on the screen, drawn by the game's own code with its sprites.
#include <filesystem>

namespace zax::leveltool {

// The sprite files of a game directory into the sprite store. Throws
// std::runtime_error naming a missing or unreadable file.
void loadGameSprites(const std::filesystem::path& dir);

// A level file (NAME.zxb) into the level grid and wall style, as the game
// reads it. Throws std::runtime_error when it is missing or short.
void readLevelFile(const std::filesystem::path& file);

// The arena as at a serve of campaign level `levelNumber`, without paddles or ball.
void drawLevelArena(int levelNumber);

// The campaign number in a name like "level12.zxb", or 1.
int levelNumberOf(const std::filesystem::path& file);

} // namespace zax::leveltool
