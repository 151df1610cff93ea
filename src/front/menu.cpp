/*
 * Runs the main menu until a game is chosen, leaving the game mode, the win counts and the level
 * ready for the caller. Options 3 to 5 come back to the menu and redraw it, while option 6 ends
 * the program. A flag local to one visit of the menu tells option 1 that option 3 has already
 * loaded a level; fileFound carries the result of the file test back from the error screen.
 */
#include "front/menu.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/keyboard.h"
#include "front/ending.h"
#include "front/error_screen.h"
#include "front/help.h"
#include "front/highscores.h"
#include "play/level.h"
#include "play/pieces.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax {

namespace {

constexpr char backspace = 8;
constexpr char carriageReturn = 13;
constexpr int levelNameLength = 8;

struct MenuLine {
    int colour, row, column;
    const char* text;
};

// The digits in these texts are the keys mainMenu compares with, so both change together.
constexpr MenuLine menuLines[] = {
    {32, 4, 17, "ZAXBALL"},
    {41, 7, 12, "1 PLAYER vs. CPU"},
    {42, 9, 12, "2 PLAYER vs. PLAYER"},
    {43, 11, 12, "3 LOAD A LEVEL"},
    {42, 13, 12, "4 HIGH SCORES"},
    {41, 15, 12, "5 VIEW HELP"},
    {40, 17, 12, "6 QUIT"},
    {32, 20, 8, "CHOOSE AN OPTION [ 1 - 6 ]"},
};

// Dots, spaces and path separators are refused, so a typed name holds neither a folder nor an
// extension; loadTypedLevel adds ".zxb" itself.
bool isNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Wins are cleared only on a change from two players, so a further campaign game keeps its count.
// A level loaded through option 3 is played as it is; otherwise level1 is loaded.
void chooseCampaign(bool& levelLoaded) {
    if (program.gameMode == GameMode::twoPlayers) {
        campaign.wins1 = 0;
        campaign.wins2 = 0;
    }
    program.gameMode = GameMode::campaign;
    if (levelLoaded) {
        levelLoaded = false;
    } else {
        game.levelName = "level1";
        loadLevel();
    }
}

// Loads nothing: the level already in memory is the one played.
void chooseTwoPlayers() {
    if (program.gameMode == GameMode::campaign) {
        campaign.wins1 = 0;
        campaign.wins2 = 0;
    }
    program.gameMode = GameMode::twoPlayers;
}

// The open reaches the error screen when the file is missing, which clears
// fileFound and comes back here: only a file that exists gets loaded.
void loadTypedLevel(bool& levelLoaded) {
    fileFound = true;
    enterLevelName();
    TextFile file;
    openForReading(file, game.levelName + ".zxb");
    closeFile(file);
    // After a missing file levelLoaded keeps its value, so a level loaded earlier in this visit
    // still counts for option 1.
    if (fileFound) {
        loadLevel();
        levelLoaded = true;
    }
    drawMainMenu();
    game.levelName.clear();
}

void viewHighScores() {
    drawArena();
    // The fill leaves 4 pixels to the frame on each side. The list written into it spans rows 7 to
    // 19, pixels 48 to 151.
    fillRect(73, 43, 245, 155, 0);
    drawNestedFrame(69, 39, 249, 159);
    showHighScores();
    drawMainMenu();
}

[[noreturn]] void quitProgram() {
    runPreviewSlideshow();
    thanksScreen();
    endProgram(0);
}

} // namespace

void drawMainMenu() {
    fillRect(0, 0, 319, 199, 0);
    drawBlockFrame();
    for (const MenuLine& line : menuLines) {
        setTextColour(line.colour);
        setCursor(line.row, line.column);
        writeLine(line.text);
    }
}

// Keys are polled without waiting; anything but 1 to 6, extended keys
// included, is ignored.
void mainMenu() {
    bool levelLoaded = false;
    bool done = false;
    drawMainMenu();
    while (!done) {
        std::string key = readKey();
        if (key == "1") {
            chooseCampaign(levelLoaded);
            done = true;
        } else if (key == "2") {
            chooseTwoPlayers();
            done = true;
        } else if (key == "3") {
            loadTypedLevel(levelLoaded);
        } else if (key == "4") {
            viewHighScores();
        } else if (key == "5") {
            showHelp();
            drawMainMenu();
        } else if (key == "6") {
            quitProgram();
        }
    }
}

// An extended key arrives as a zero, then its scan code, which counts as a
// character of the name when it is a letter or a digit.
void enterLevelName() {
    drawMessageBox();
    setCursor(14, 4);
    writeLine("Enter File Name: ........         ");
    game.levelName.clear();
    int count = 0;
    TextEntry typing;
    for (;;) {
        char c = waitKey();
        if (c == backspace) {
            if (count > 0) --count;
            game.levelName.resize(static_cast<std::size_t>(count));
            setCursor(14, 21);
            // The dot covers the character just removed, restoring the prompt's placeholder.
            writeLine(game.levelName + ".");
        }
        // Enter on an empty name is ignored, so the caller never tries to open a bare ".zxb".
        if (c == carriageReturn && count > 0) break;
        if (isNameCharacter(c)) {
            game.levelName += c;
            if (count < levelNameLength) ++count;
        }
        // A ninth character is appended first and cut off here: count stays at 8 while the name is
        // briefly 9 long.
        if (count == levelNameLength) game.levelName.resize(levelNameLength);
        setCursor(14, 21);
        writeLine(game.levelName);
    }
}

} // namespace zax
