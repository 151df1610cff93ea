#pragma once
// The level being edited, as plain data and plain procedures: painting with
// the serve square kept free and an optional left-right mirror, strokes that
// undo as one step, and the wall style.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zax::edit {

constexpr int columns = 14, rows = 7, cellCount = columns * rows;
constexpr int lastBlockType = 13;
constexpr int wallStyles = 4; // 0 none, 1 steel, 2 bricks, 3 panels

// Cells by (column 0..13, row 0..6); the game's grid column is column + 2 and
// its row is row + 2.
struct Level {
    int wallStyle = 0;
    std::array<std::int16_t, cellCount> cells{};
    std::int16_t& at(int column, int row) { return cells[row * columns + column]; }
    std::int16_t at(int column, int row) const { return cells[row * columns + column]; }
    bool operator==(const Level&) const = default;
};

// The four cells under the ball's serve square (154,94)-(163,103).
bool isServeCell(int column, int row);
bool insideGrid(int column, int row);

struct BlockInfo {
    const char* name;
    const char* effect;
};
// Names and effects of types 0 (empty) .. 13; types outside that draw nothing.
const BlockInfo& blockInfo(int type);
const char* wallStyleName(int wallStyle);

enum class PaintResult { changed, unchanged, serveCell, outside };

struct Editor {
    Level level;
    Level saved; // as last read or written
    int selected = 1;
    bool mirror = false;
    std::vector<Level> undoSteps, redoSteps;
    bool strokeOpen = false;
    bool strokeChanged = false;
    bool dirty() const { return !(level == saved); }
};

// A fresh start on a level read or made new: no history, nothing unsaved.
void startEditing(Editor& e, const Level& level);
// A stroke is a press of a button until its release: all it paints undoes
// as one step.
void beginStroke(Editor& e);
void endStroke(Editor& e);
// Paints one cell (and its mirror image when mirroring); a paint outside a
// stroke is a stroke of its own. The serve cells refuse every block.
PaintResult paint(Editor& e, int column, int row, int type);
void cycleWallStyle(Editor& e, int step);
void selectType(Editor& e, int type);
bool undo(Editor& e);
bool redo(Editor& e);
// The level was written out: what is in the editor now is what is saved.
void markSaved(Editor& e);

} // namespace zax::edit
