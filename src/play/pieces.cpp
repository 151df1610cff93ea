/*
 * Draws the message box and the status line from the current scores, leaving the text colour at 15
 * for whatever is written next.
 */
#include "play/pieces.h"

#include "base/game_state.h"
#include "video/screen.h"

namespace zax {

void drawMessageBox() {
    fillRect(19, 99, 300, 119, 0);
    // Each outline sits one pixel inside the last, which leaves x 23 to 296 and y 103 to 115 free
    // for text.
    drawRect(19, 99, 300, 119, 105);
    drawRect(20, 100, 299, 118, 1);
    drawRect(21, 101, 298, 117, 32);
    drawRect(22, 102, 297, 116, 1);
}

void drawStatusLine() {
    setTextColour(1);
    setCursor(2, 2);
    writeText("P1:");
    writeField(game.points1, 3);
    writeText(" WINS:");
    writeFieldLine(campaign.wins1, 3);
    setTextColour(2);
    setCursor(2, 23);
    writeText(program.gameMode == GameMode::twoPlayers ? " P2:" : "CPU:");
    writeField(game.points2, 3);
    writeText(" WINS:");
    writeFieldLine(campaign.wins2, 4);
    setTextColour(4);
    setCursor(2, 19);
    writeFieldLine(campaign.level, 2);
    setTextColour(15);
}

} // namespace zax
