/*
 * Creates the high score table and the settings file with starting contents, each checked on its
 * own, so one can be written while the other is kept.
 */
#include "player_files.h"

#include <fstream>
#include <stdexcept>
#include <utility>

#include "base/files.h"

namespace zax::art {

namespace {

// The game finds its files regardless of case, so an existing "highs.dat"
// counts as the player's table too.
void writeIfMissing(const std::filesystem::path& dir, const std::string& name,
                    const std::string& text) {
    // The lookup takes just a name, so the game directory has to be set first. It stays set to dir
    // after the return.
    setGameDirectory(dir);
    if (findGameFile(name)) return;
    std::filesystem::path file = dir / name;
    // Binary mode keeps the \r\n line ends as given on every platform.
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

} // namespace

std::string firstHighScoreTable() {
    const std::pair<int, const char*> entries[10] = {
        {30, "NOVA"},      {24, "PIXEL PETE"}, {19, "THE MOOSE"}, {15, "BLOCKHEAD"}, {12, "ADA"},
        {9, "RETRO RITA"}, {7, "KEVIN K"},     {5, "LUCKY"},      {3, "SLOWPOKE"},   {1, "NEWBIE"},
    };
    std::string text;
    // The first record becomes 30,"NOVA" and a line end.
    for (const auto& [wins, name] : entries)
        text += std::to_string(wins) + ",\"" + name + "\"\r\n";
    return text;
}

std::string defaultSettings() {
    return "0.001\r\n1\r\n";
}

void writeMissingPlayerFiles(const std::filesystem::path& dir) {
    writeIfMissing(dir, "HIGHS.DAT", firstHighScoreTable());
    writeIfMissing(dir, "SETTINGS.CFG", defaultSettings());
}

} // namespace zax::art
