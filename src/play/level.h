#pragma once
// The level grid, level files and the drawing of the arena.
#include <array>
#include <cstdint>

namespace zax {

constexpr int gridColumns = 17;
constexpr int gridRows = 10;
constexpr int firstBlockColumn = 2, lastBlockColumn = 15;
constexpr int firstBlockRow = 2, lastBlockRow = 8;

struct LevelGrid {
    std::array<std::array<std::int16_t, gridRows>, gridColumns> cells{}; // [column][row]
    std::int16_t& at(int column, int row) { return cells[column][row]; }
    std::int16_t at(int column, int row) const { return cells[column][row]; }
};
extern LevelGrid levelGrid;

void clearLevelGrid();
void loadLevel();
void drawArena();
void drawSideWalls();
// Block type of the side walls for a wall style, or 0 for none.
int wallSpriteFor(int wallStyle);
// Four nested outlines in the arena's frame colours, the outermost at the corners given.
void drawNestedFrame(int x1, int y1, int x2, int y2);

} // namespace zax
