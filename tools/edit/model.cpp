/*
 * Edits a level held in memory. Painting and wall changes copy the whole level onto the undo stack
 * before altering it, and undo and redo pass such copies between two stacks. A paint with no
 * stroke open makes one for itself, and the strokeChanged flag lets the paints of one stroke share
 * a single copy.
 */
#include "model.h"

#include <algorithm>

namespace zax::edit {

namespace {

// The index is the block type, so the order is fixed; a row left out would leave null names at the
// end.
constexpr BlockInfo blocks[lastBlockType + 1] = {
    {"empty", "nothing; the ball flies through"},
    {"bell", "its own bounce sound"},
    {"steel", "a plain block"},
    {"green", "slows the top paddle"},
    {"blue", "slows the bottom paddle"},
    {"dark blue", "speeds up the bottom paddle"},
    {"dark green", "speeds up the top paddle"},
    {"yellow", "enlarges the top paddle"},
    {"pale yellow", "enlarges the bottom paddle"},
    {"rust", "shrinks the bottom paddle"},
    {"dark brown", "shrinks the top paddle"},
    {"bricks", "a plain block"},
    {"bumper", "its own bounce sound"},
    {"panel", "a plain block"},
};
constexpr BlockInfo unknownBlock = {"unknown", "drawn as empty"};

// One step of history before the first change of a stroke.
void recordStep(Editor& e) {
    e.undoSteps.push_back(e.level);
    e.redoSteps.clear();
}

PaintResult paintOne(Editor& e, int column, int row, int type) {
    // The bounds test comes first because at() indexes unchecked: column 14 of row 0 would land on
    // column 0 of row 1. Type 0 passes on the serve cells, so a block already there can be erased.
    if (!insideGrid(column, row)) return PaintResult::outside;
    if (isServeCell(column, row) && type != 0) return PaintResult::serveCell;
    // Returning before recordStep keeps a repaint of the same type from adding an undo step that
    // changes nothing.
    if (e.level.at(column, row) == type) return PaintResult::unchanged;
    if (!e.strokeChanged) {
        recordStep(e);
        e.strokeChanged = true;
    }
    e.level.at(column, row) = static_cast<std::int16_t>(type);
    return PaintResult::changed;
}

// The level now goes onto one stack, the top of the other comes back.
bool takeStep(Level& level, std::vector<Level>& from, std::vector<Level>& to) {
    if (from.empty()) return false;
    to.push_back(level);
    level = from.back();
    from.pop_back();
    return true;
}

} // namespace

bool insideGrid(int column, int row) {
    return column >= 0 && column < columns && row >= 0 && row < rows;
}

bool isServeCell(int column, int row) {
    return (column == 6 || column == 7) && (row == 2 || row == 3);
}

const BlockInfo& blockInfo(int type) {
    return type >= 0 && type <= lastBlockType ? blocks[type] : unknownBlock;
}

const char* wallStyleName(int wallStyle) {
    switch (wallStyle) {
    case 1: return "steel";
    case 2: return "bricks";
    case 3: return "panels";
    default: return "none";
    }
}

void startEditing(Editor& e, const Level& level) {
    e.level = e.saved = level;
    e.undoSteps.clear();
    e.redoSteps.clear();
    e.strokeOpen = e.strokeChanged = false;
}

void beginStroke(Editor& e) {
    e.strokeOpen = true;
    e.strokeChanged = false;
}

void endStroke(Editor& e) {
    e.strokeOpen = false;
    e.strokeChanged = false;
}

PaintResult paint(Editor& e, int column, int row, int type) {
    bool own = !e.strokeOpen;
    if (own) beginStroke(e);
    PaintResult r = paintOne(e, column, row, type);
    int mirrored = columns - 1 - column;
    if (e.mirror && mirrored != column && r != PaintResult::outside) {
        PaintResult m = paintOne(e, mirrored, row, type);
        // A paint that leaves its own cell as it was, at column 2 say, can still change column 11;
        // the caller must hear of that change too.
        if (r != PaintResult::changed && m == PaintResult::changed) r = m;
    }
    if (own) endStroke(e);
    return r;
}

void cycleWallStyle(Editor& e, int step) {
    recordStep(e);
    int style = std::clamp(e.level.wallStyle, 0, wallStyles - 1);
    // Stepping back from 0 gives -1 % 4 = -1; adding 4 before the second remainder makes it 3.
    e.level.wallStyle = ((style + step) % wallStyles + wallStyles) % wallStyles;
}

void selectType(Editor& e, int type) {
    e.selected = std::clamp(type, 0, lastBlockType);
}

bool undo(Editor& e) {
    return takeStep(e.level, e.undoSteps, e.redoSteps);
}

bool redo(Editor& e) {
    return takeStep(e.level, e.redoSteps, e.undoSteps);
}

void markSaved(Editor& e) {
    e.saved = e.level;
}

} // namespace zax::edit
