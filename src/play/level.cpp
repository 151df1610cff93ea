/*
 * Reads a level's wall style and blocks from a text file and paints the arena from them. loadLevel
 * fills game.wallStyle and levelGrid, which the drawing only reads, so it has to run before
 * drawArena can show the level.
 */
#include "play/level.h"

#include "base/files.h"
#include "base/game_state.h"
#include "play/pieces.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax {

LevelGrid levelGrid;

void clearLevelGrid() {
    levelGrid = LevelGrid{};
}

void loadLevel() {
    TextFile file;
    openForReading(file, game.levelName + ".zxb");
    game.wallStyle = readInteger(file);
    // The numbers after the wall style run row by row, 14 to a row for 7 rows, so swapping the
    // loops would scramble the level.
    for (int row = firstBlockRow; row <= lastBlockRow; ++row)
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column)
            levelGrid.at(column, row) = readInteger(file);
    closeFile(file);
}

int wallSpriteFor(int wallStyle) {
    switch (wallStyle) {
    case 1: return 2;
    case 2: return 11;
    case 3: return 13;
    default: return 0;
    }
}

void drawSideWalls() {
    int type = wallSpriteFor(game.wallStyle);
    if (type == 0) return;
    for (int y = 20; y <= 180; y += 20) {
        putSprite(0, y, sprites.blockSprites[type]);
        putSprite(300, y, sprites.blockSprites[type]);
    }
}

void drawNestedFrame(int x1, int y1, int x2, int y2) {
    const int colours[4] = {195, 120, 10, 120};
    for (int i = 0; i < 4; ++i)
        drawRect(x1 + i, y1 + i, x2 - i, y2 - i, colours[i]);
}

void drawArena() {
    fillRect(0, 0, 319, 199, 0);
    drawNestedFrame(0, 0, 319, 19);
    drawSideWalls();
    drawStatusLine();
    for (int row = firstBlockRow; row <= lastBlockRow; ++row) {
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column) {
            int type = levelGrid.at(column, row);
            // Column 2 lands at x 20 and column 15 at x 280, between the side walls at 0 and 300.
            if (type >= 1 && type <= 13)
                putSprite(20 * column - 20, 20 * row, sprites.blockSprites[type]);
        }
    }
}

} // namespace zax
