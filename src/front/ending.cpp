/*
 * Draws the full-screen pages for a beaten area, a completed campaign and the end of the program,
 * each closing on a key wait. The completed campaign runs as a chain: its own page, the credit
 * cards, the high score check, then endCampaign. Text colour and cursor are shared screen state,
 * so a screen that sets neither goes on with what the one before it left.
 */
#include "front/ending.h"

#include <string>
#include <string_view>

#include "base/game_state.h"
#include "base/keyboard.h"
#include "base/random.h"
#include "base/rounding.h"
#include "front/credits.h"
#include "front/highscores.h"
#include "video/delay.h"
#include "video/images.h"
#include "video/palette.h"
#include "video/screen.h"

namespace zax {

namespace {

struct CreditCard {
    int titleColumn;
    std::string_view title;
    int nameColumn;
    std::string_view name;
};

// Each column depends on the length of its text on a 40-column line: 19 characters start at (40 -
// 19) / 2 + 1 = 11. A contributor's name of another length needs a new column here.
constexpr CreditCard creditCards[] = {
    {16, "Programmer", 16, credits::authorName},
    {17, "Graphics", 16, credits::authorName},
    {18, "Sound", 16, credits::authorName},
    {14, "Special Thanks", 11, credits::contributorNames[0]},
    {14, "Special Thanks", 16, credits::contributorNames[1]},
    {14, "Special Thanks", 13, credits::contributorNames[2]},
    {14, "Special Thanks", 18, credits::contributorNames[3]},
};

void writeAt(int row, int column, std::string_view text) {
    setCursor(row, column);
    writeLine(std::string(text));
}

// Integer division counts the areas of 15 levels that lie wholly below this level: 15 gives 0, 16
// gives 1, 31 gives 2.
int areaNumber(int level) {
    return (level - 1) / 15;
}

} // namespace

void scatterStars() {
    for (int n = 0; n < 200; ++n) {
        int y = floorValue(randomFraction() * 200);
        int x = floorValue(randomFraction() * 320);
        int colour = floorValue(randomFraction() * 2) + 7;
        setPixel(x, y, colour);
    }
}

// Keys typed during "Advancing to next level..." end this screen at once.
void areaBeatenScreen() {
    fillRect(0, 0, 319, 199, 0);
    scatterStars();
    putSprite(93, 20, sprites.endPicture);
    setTextColour(4);
    writeAt(15, 13, "Congratulations!");
    setCursor(17, 10);
    writeText("You have beaten area");
    writeNumberLine(areaNumber(campaign.level));
    waitAnyKey();
}

void campaignCompletedScreen() {
    fillRect(0, 0, 319, 199, 0);
    scatterStars();
    setTextColour(1);
    writeAt(2, 13, "Congratulations!");
    writeAt(4, 5, "You have completed the main   ");
    writeAt(5, 5, "levels of Zaxball! Thank you  ");
    writeAt(6, 5, "for playing...                ");
    waitAnyKey();
    showCredits();
    // The place is judged by campaign.wins1, so that count must still stand here.
    checkHighScore();
    endCampaign();
}

// Each card is written while the palette is black and fades in; the text
// keeps the colour the caller left (1).
void showCredits() {
    for (const CreditCard& card : creditCards) {
        fadeOutAll();
        clearScreen();
        writeAt(12, card.titleColumn, card.title);
        writeAt(14, card.nameColumn, card.name);
        fadeInAll();
        delayUnits(1.0f);
    }
    fadeOutAll();
    clearScreen();
    writeAt(13, 17, "THE END");
    fadeInAll();
    // Keys typed while the cards were running would otherwise end this screen at once.
    discardKeys();
    waitAnyKey();
}

// No cursor is set: the lines follow on from where the menu left it.
void thanksScreen() {
    fadeToWhiteAll();
    fillRect(0, 0, 319, 199, 0);
    setTextColour(1);
    writeLine("Thanks for playing Zaxball!");
    setTextColour(4);
    writeLine(std::string(credits::thanksLine1));
    writeLine(std::string(credits::thanksLine2));
    fadeFromWhiteAll();
    discardKeys();
    writeLine("Press any key...");
    waitAnyKey();
}

} // namespace zax
