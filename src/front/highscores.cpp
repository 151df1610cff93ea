#include "front/highscores.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/keyboard.h"
#include "video/screen.h"

namespace zax {

void (*highScoreReplaceHook)() = nullptr;

namespace {

constexpr char backspace = 8;
constexpr char carriageReturn = 13;
constexpr int nameLength = 12;

// A double quote would end the quoted name early when the file is read back.
std::string nameAsWritten(std::string name) {
    for (char& c : name)
        if (c == '"') c = '\'';
    return name;
}

} // namespace

int highScorePlace(const HighScoreTable& table, int wins) {
    for (int p = 0; p < highScorePlaces; ++p)
        if (table[p].wins < wins) return p + 1;
    return 0;
}

void insertHighScore(HighScoreTable& table, int place, const HighScoreEntry& entry) {
    for (int i = highScorePlaces; i >= place; --i)
        table[i] = table[i - 1];
    table[place - 1] = entry;
}

void readHighScores(HighScoreTable& table) {
    TextFile file;
    openForReading(file, highScoreFileName);
    for (int p = 0; p < highScorePlaces; ++p) {
        table[p].wins = readInteger(file);
        table[p].name = readTextField(file);
    }
    closeFile(file);
}

// A count of 13 stands for "more than twelve typed": the extra characters are
// cut off, and backspace first steps back to twelve so it removes the twelfth.
std::string enterHighScoreName() {
    std::string name;
    int count = 0;
    for (;;) {
        char c = waitKey();
        if (c == backspace) {
            if (count == nameLength + 1) count = nameLength;
            if (count > 0) --count;
            name.resize(static_cast<std::size_t>(count));
            setCursor(2, 18);
            writeLine(name + ".");
        } else if (count < nameLength + 1) {
            ++count;
        }
        if (c == carriageReturn) break;
        if (c != backspace) name += c;
        if (count == nameLength + 1) name.resize(nameLength);
        setCursor(2, 18);
        writeLine(name);
    }
    return name;
}

std::string highScoreFileText(const HighScoreTable& table) {
    std::string text;
    for (int p = 0; p < highScorePlaces; ++p)
        text += std::to_string(table[p].wins) + ",\"" + nameAsWritten(table[p].name) + "\"\r\n";
    return text;
}

void writeHighScores(const HighScoreTable& table) {
    std::filesystem::path path = gameFilePath(highScoreFileName);
    errno = 0;
    if (!replaceWholeFile(path, highScoreFileText(table), highScoreReplaceHook)) {
        // errno stays 0 when the table was refused for being read-only.
        std::cerr << "zaxball: cannot write the high score table " << path.string() << ": "
                  << (errno ? std::strerror(errno) : "the file is read-only")
                  << "; make it or its directory writable\n";
        raiseError(errorCode::writeFailed);
    }
}

void checkHighScore() {
    clearScreen();
    HighScoreTable table{};
    readHighScores(table);
    int place = highScorePlace(table, game.wins1);
    if (place > 0) {
        writeLine("Congratulations! You got a high score!");
        writeLine("Enter your name: ............");
        std::string name = enterHighScoreName();
        insertHighScore(table, place, {game.wins1, name});
    }
    writeHighScores(table);
}

void showHighScores() {
    setTextColour(4);
    setCursor(7, 11);
    writeLine("NAME");
    setCursor(7, 26);
    writeLine("WINS");
    TextFile file;
    openForReading(file, highScoreFileName);
    for (int p = 1; p <= highScorePlaces; ++p) {
        HighScoreEntry entry;
        entry.wins = readInteger(file);
        entry.name = readTextField(file);
        setCursor(p + 9, 11);
        writeLine(entry.name);
        setCursor(p + 9, 25);
        writeFieldLine(entry.wins, 5);
    }
    closeFile(file);
    waitAnyKey();
    setTextColour(15);
}

} // namespace zax
