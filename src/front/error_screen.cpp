#include "front/error_screen.h"

#include <iostream>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/keyboard.h"
#include "play/pieces.h"
#include "video/screen.h"

namespace zax {

bool fileFound = false;

namespace {

[[noreturn]] void fatalScreen(int code) {
    setTextMode();
    writeText("An unexpected program error has occured.  The error code was:");
    writeNumberLine(code);
    writeLine("Why not be a dear (Or a moose, if you want), and e-mail me with the error code  ");
    writeLine(fatalScreenSecondLine());
    waitAnyKey();
    endProgram(1);
}

// Beside each screen, one line for whoever started the game from a terminal:
// which file, where, and what to do about it.
void explain(const std::string& remedy) {
    std::cerr << "zaxball: " << lastFileProblem() << remedy << "\n";
}

[[noreturn]] void settingsMissingScreen() {
    explain("; run zaxball-setup to write it");
    clearScreen();
    writeLine("Please run the SETUP.EXE file first...");
    waitAnyKey();
    endProgram(1);
}

void missingFileBox() {
    explain("");
    fileFound = false;
    drawMessageBox();
    setCursor(14, 4);
    writeLine("That file does not exist!");
    waitAnyKey();
}

} // namespace

std::string fatalScreenSecondLine() {
    std::string line(80, ' ');
    line.replace(0, 16, "number.  Thanks.");
    std::string address = contactAddress;
    line.replace(80 - address.size(), address.size(), address);
    return line;
}

void handleError(int code) {
    if (code != errorCode::fileNotFound) fatalScreen(code);
    if (program.startupStage == StartupStage::readingSettings) settingsMissingScreen();
    // A missing file before the screen exists (stage 0) cannot be shown in a box.
    if (screen.mode != ScreenMode::graphics) {
        explain("; the game's data is incomplete: reinstall it, or give --dir DIR");
        fatalScreen(code);
    }
    missingFileBox();
}

} // namespace zax
