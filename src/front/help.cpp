/*
 * Shows five fixed help pages in turn inside one block frame, going on at each key. The first four
 * pages are tables of text lines and block pictures that one routine draws; the fifth is put
 * together from the names in the credits header. The frame and the text colour are set once at the
 * start, so the blanking between pages must spare the frame.
 */
#include "front/help.h"

#include <span>
#include <string>

#include "base/keyboard.h"
#include "front/credits.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax {

namespace {

struct HelpLine {
    int row, column;
    const char* text;
};

// The type is an index into sprites.blockSprites. Here x and y are pixels, while HelpLine counts
// text cells of 8 pixels from 1: a picture beside row 8 has y = (8 - 1) * 8 = 56.
struct HelpBlock {
    int type, x, y;
};

// One entry per line of the screen, as the pages read.
// clang-format off
constexpr HelpLine page1[] = {
    {4, 15, "ZAXBALL HELP"},
    {7, 4, "Much like the original zaxball, the  "},
    {8, 4, "object of Zaxball is to hit the   "},
    {9, 4, "ball past your opponent's paddle. "},
    {10, 4, "A game is won whenever one of the "},
    {11, 4, "players gets 4 points.  A point is"},
    {12, 4, "obtained every time the ball is   "},
    {13, 4, "hit past a player's paddle.       "},
    {14, 4, "However, unlike the original zaxball;"},
    {15, 4, "Zaxball has some added features.  "},
    {16, 4, "There are 99 different levels in  "},
    {17, 4, "addition to the standard one; all "},
    {18, 4, "of which have various blocks and  "},
    {19, 4, "traps in them."},
};

// The order of types follows the text of page2, not the numbers: 4 stands beside row 8, 3 beside
// row 11, 5 beside row 14 and 6 beside row 17. Moving a text means moving its block too.
constexpr HelpBlock page2Blocks[] = {{4, 24, 56}, {3, 24, 80}, {5, 24, 104}, {6, 24, 128}};
constexpr HelpLine page2[] = {
    {4, 4, "Most of the blocks are normal, but"},
    {5, 4, "there are some which do special   "},
    {6, 4, "things when they are hit:         "},
    {8, 7, "<-- This block will slow down  "},
    {9, 7, "    the first player's paddle. "},
    {11, 7, "<-- This block will slow down  "},
    {12, 7, "    the second player's paddle."},
    {14, 7, "<-- This block will speed up   "},
    {15, 7, "    the first player's paddle. "},
    {17, 7, "<-- This block will speed up   "},
    {18, 7, "    the second player's paddle."},
};

constexpr HelpBlock page3Blocks[] = {{7, 24, 32}, {8, 24, 56}, {9, 24, 80}, {10, 24, 104}};
constexpr HelpLine page3[] = {
    {5, 7, "<-- This block will enlarge the"},
    {6, 7, "    second player's paddle.    "},
    {8, 7, "<-- This block will enlarge the"},
    {9, 7, "    first player's paddle.     "},
    {11, 7, "<-- This block will shrink the "},
    {12, 7, "    first player's paddle.     "},
    {14, 7, "<-- This block will shrink the "},
    {15, 7, "    second player's paddle.    "},
    {17, 4, "All of the paddles have limits as "},
    {18, 4, "to how much they can speed up/slow"},
    {19, 4, "down and enlarge/shrink.          "},
    {20, 4, "As you can see, Zaxball is no     "},
    {21, 4, "ordinary game of zaxball.            "},
};

// The key table in rows 7 to 9 is lined up by the spaces inside the strings, so a change to one
// row has to keep the others' columns.
constexpr HelpLine page4[] = {
    {4, 4, "The controls for Zaxball are as   "},
    {5, 4, "follows:"},
    {7, 4, "               LEFT   RIGHT   STOP"},
    {8, 4, "Player 1:         A       D      S"},
    {9, 4, "Player 2:        <-      ->   Down"},
    {11, 4, "Esc quits the current game.       "},
    {13, 4, "Zaxball also comes with its own   "},
    {14, 4, "level editor which allows you to  "},
    {15, 4, "create lots of new levels! To use "},
    {16, 4, "any level you've created, simply  "},
    {17, 4, "select option 3 (Load a Level) at "},
    {18, 4, "the main menu and type in the file"},
    {19, 4, "name of your level.  You may then "},
    {20, 4, "select a 1 or 2 player game.      "},
};

// clang-format on

constexpr int contributorColumns[4] = {11, 15, 13, 17};

void writeAt(int row, int column, std::string_view text) {
    setCursor(row, column);
    writeLine(std::string(text));
}

// Either list may be empty; pages without pictures pass {} for the blocks. The text colour is left
// as the caller set it.
void writePage(std::span<const HelpBlock> blocks, std::span<const HelpLine> lines) {
    for (const HelpBlock& b : blocks)
        putSprite(b.x, b.y, sprites.blockSprites[b.type]);
    for (const HelpLine& line : lines)
        writeAt(line.row, line.column, line.text);
}

void writeCreditsPage() {
    writeAt(4, 5, "Prorgramming, Graphics, and Sound");
    writeAt(5, 16, credits::authorName);
    writeAt(7, 14, "Special Thanks");
    // Rows 8 to 11. The columns run parallel to the names and suit their lengths: the first, 19
    // characters from column 11, ends at column 29.
    for (int i = 0; i < 4; ++i)
        writeAt(8 + i, contributorColumns[i], credits::contributorNames[i]);
    writeAt(13, 18, "Hails");
    for (int i = 0; i < 4; ++i)
        writeAt(14 + i, 4, credits::greetingLines[i]);
    // Ends the sentence that the last greeting line, in row 17, leaves open, so it has to stay
    // directly below it.
    writeAt(18, 4, "I forgot...");
}

// Keys typed earlier are not discarded: a waiting key turns the page at once.
void endPage(int page) {
    writeAt(22, 27, "Page " + std::to_string(page) + " of 5");
    waitAnyKey();
}

// Blanks the inside of the frame and leaves the frame.
void blankPage() {
    // Covers text columns 4 to 37 (pixels 24 to 295) and rows 4 to 22 (pixels 24 to 175), page
    // number included. Text placed beyond these limits would stay on the screen under the next
    // page.
    fillRect(20, 20, 299, 179, 0);
}

} // namespace

void showHelp() {
    fillRect(0, 0, 319, 199, 0);
    drawBlockFrame();
    setTextColour(32);
    writePage({}, page1);
    endPage(1);
    blankPage();
    writePage(page2Blocks, page2);
    endPage(2);
    blankPage();
    writePage(page3Blocks, page3);
    endPage(3);
    blankPage();
    writePage({}, page4);
    endPage(4);
    blankPage();
    writeCreditsPage();
    // The last page is left standing; the menu redraws itself after the return.
    endPage(5);
}

} // namespace zax
