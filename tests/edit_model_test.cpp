// The editing model: painting, the serve square, the mirror, strokes,
// undo and redo, the wall style and what counts as unsaved.
#include <gtest/gtest.h>

#include "model.h"

namespace edit_model_test {

using namespace zax::edit;

int count(const Level& l, int type) {
    int n = 0;
    for (auto c : l.cells)
        n += c == type;
    return n;
}

TEST(EditModel, ServeCellsAreTheFourUnderTheServeSquare) {
    // The ball's square (154,94)-(163,103) lies on the cells at x 140..179,
    // y 80..119: columns 6 and 7, rows 2 and 3.
    int serve = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            int x = 20 + 20 * column, y = 40 + 20 * row;
            bool under = x <= 163 && x + 19 >= 154 && y <= 103 && y + 19 >= 94;
            EXPECT_EQ(isServeCell(column, row), under) << column << "," << row;
            serve += isServeCell(column, row);
        }
    EXPECT_EQ(serve, 4);
}

TEST(EditModel, PaintingWithAndWithoutTheMirror) {
    struct Case {
        bool mirror;
        int column, row, type;
        PaintResult result;
        std::vector<std::pair<int, int>> painted;
    };
    const Case cases[] = {
        {false, 0, 0, 5, PaintResult::changed, {{0, 0}}},
        {true, 0, 0, 5, PaintResult::changed, {{0, 0}, {13, 0}}},
        {true, 12, 6, 13, PaintResult::changed, {{12, 6}, {1, 6}}},
        {true, 5, 2, 2, PaintResult::changed, {{5, 2}, {8, 2}}}, // next to the serve cells
        {false, 6, 2, 2, PaintResult::serveCell, {}},
        {true, 7, 3, 11, PaintResult::serveCell, {}},
        {false, 6, 3, 0, PaintResult::unchanged, {}}, // clearing a serve cell is fine
        {false, 14, 0, 2, PaintResult::outside, {}},
        {true, -1, 0, 2, PaintResult::outside, {}}, // its mirror image is no cell either
        {false, 3, 7, 2, PaintResult::outside, {}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.mirror = c.mirror;
        EXPECT_EQ(paint(e, c.column, c.row, c.type), c.result) << c.column << "," << c.row;
        for (auto [column, row] : c.painted)
            EXPECT_EQ(e.level.at(column, row), c.type) << column << "," << row;
        EXPECT_EQ(count(e.level, c.type), c.type == 0 ? cellCount : int(c.painted.size()));
        EXPECT_EQ(e.undoSteps.size(), c.result == PaintResult::changed ? 1u : 0u);
    }
}

TEST(EditModel, ALoadedBlockOnTheServeSquareCanBeCleared) {
    Level l;
    l.at(7, 2) = 2;
    Editor e;
    startEditing(e, l);
    EXPECT_EQ(paint(e, 7, 2, 4), PaintResult::serveCell);
    EXPECT_EQ(e.level.at(7, 2), 2);
    EXPECT_EQ(paint(e, 7, 2, 0), PaintResult::changed);
    EXPECT_EQ(e.level.at(7, 2), 0);
}

TEST(EditModel, AStrokeUndoesAsOneStepAndRedoComesBack) {
    Editor e;
    e.mirror = true;
    beginStroke(e);
    for (int column = 0; column < 4; ++column)
        paint(e, column, 1, 3);
    paint(e, 0, 1, 3); // over its own paint again: no change
    endStroke(e);
    paint(e, 0, 5, 9); // a click of its own
    ASSERT_EQ(e.undoSteps.size(), 2u);
    EXPECT_EQ(count(e.level, 3), 8);

    ASSERT_TRUE(undo(e));
    EXPECT_EQ(count(e.level, 9), 0);
    EXPECT_EQ(count(e.level, 3), 8);
    ASSERT_TRUE(undo(e));
    EXPECT_EQ(e.level, Level{});
    EXPECT_FALSE(undo(e));

    ASSERT_TRUE(redo(e));
    EXPECT_EQ(count(e.level, 3), 8);
    ASSERT_TRUE(redo(e));
    EXPECT_EQ(e.level.at(0, 5), 9);
    EXPECT_EQ(e.level.at(13, 5), 9);
    EXPECT_FALSE(redo(e));

    // Something new after an undo drops what could have been redone.
    undo(e);
    paint(e, 2, 6, 12);
    EXPECT_FALSE(redo(e));
}

TEST(EditModel, AStrokeThatChangesNothingLeavesNoStep) {
    Editor e;
    beginStroke(e);
    paint(e, 6, 2, 5); // the serve square
    paint(e, 3, 3, 0); // already empty
    endStroke(e);
    EXPECT_TRUE(e.undoSteps.empty());
}

TEST(EditModel, WallStylesCycleBothWaysAndUndo) {
    Editor e;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        cycleWallStyle(e, 1);
        seen.push_back(e.level.wallStyle);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
    cycleWallStyle(e, -1);
    cycleWallStyle(e, -1);
    EXPECT_EQ(e.level.wallStyle, 3);
    undo(e);
    EXPECT_EQ(e.level.wallStyle, 0);
    // A file's style outside 0..3 (drawn as none) steps on from none.
    Level odd;
    odd.wallStyle = 9;
    startEditing(e, odd);
    cycleWallStyle(e, 1);
    EXPECT_EQ(e.level.wallStyle, 0);
}

TEST(EditModel, UnsavedMeansDifferentFromTheFile) {
    Level file;
    file.at(1, 1) = 4;
    Editor e;
    startEditing(e, file);
    EXPECT_FALSE(e.dirty());
    paint(e, 2, 2, 4);
    EXPECT_TRUE(e.dirty());
    undo(e);
    EXPECT_FALSE(e.dirty()); // back to what the file holds
    redo(e);
    markSaved(e);
    EXPECT_FALSE(e.dirty());
    undo(e);
    EXPECT_TRUE(e.dirty());
}

TEST(EditModel, TypeChoiceStaysInRangeAndEveryTypeHasAName) {
    Editor e;
    selectType(e, 20);
    EXPECT_EQ(e.selected, 13);
    selectType(e, -3);
    EXPECT_EQ(e.selected, 0);
    for (int type = 0; type <= lastBlockType; ++type)
        EXPECT_STRNE(blockInfo(type).name, blockInfo(99).name) << type;
    EXPECT_STREQ(blockInfo(7).effect, "enlarges the top paddle");
}

} // namespace edit_model_test
