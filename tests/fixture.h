#pragma once
// A small game directory made by the tests: plain sprites, pictures, a level,
// settings and a high score table; and a way to run the program on it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fixture {

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    void write(const std::string& name, const std::string& text) const;
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
};

// Colours used by the fixture art, none of them a special colour.
constexpr int blockColour = 7;
constexpr int paddle1Colour = 9;
constexpr int paddle2Colour = 12;
constexpr int ballColour = 15;

// Every file the game loads at start-up, with sound off and one frame per
// refresh. Level "level1" has side walls of style 1 and a row of blocks.
void writeGameFiles(const TempDir& dir);
std::string levelText(int wallStyle, const std::vector<int>& cells); // 98 cells, row-major

// A script's first lines: the key that ends the title as soon as it asks for
// one, so that the lines after it hold however long the start-up takes.
inline const std::string pastTitle = "at 0 waitfor Press any key..\nafter 0 key space\n";

// The program run headless on the directory with the script; the exit status.
int runScript(const TempDir& dir, const std::string& script, std::uint64_t seed = 1);

// A state file as name -> value, and the screen rows as "row NN" -> text.
std::map<std::string, std::string> readState(const std::filesystem::path& file);

} // namespace fixture
