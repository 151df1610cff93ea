#include "front/highscores.h"

#include <filesystem>
#include <iostream>
#include <optional>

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
    TextEntry typing;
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

namespace {

// "cannot write FILE: why" from the file layer, said of the table.
void reportUnwritable(const std::string& error) {
    const std::string head = "cannot write ";
    std::string rest = error.rfind(head, 0) == 0 ? error.substr(head.size()) : error;
    std::cerr << "zaxball: cannot write the high score table " << rest
              << "; make it or its directory writable\n";
}

// The table in a file's text, or nothing when it does not hold ten records;
// read by the same rules as the table on screen, without raising errors.
std::optional<HighScoreTable> parseHighScores(const std::string& text) {
    TextFile file;
    file.content.assign(text.begin(), text.end());
    file.isOpen = true;
    auto ahead = [&](bool lineEndsCount) {
        for (std::size_t i = file.pos; i < file.content.size(); ++i) {
            std::uint8_t c = file.content[i];
            if (c != ' ' && c != '\t' && c != 0 && (lineEndsCount || (c != '\r' && c != '\n')))
                return true;
        }
        return false;
    };
    HighScoreTable table{};
    for (int p = 0; p < highScorePlaces; ++p) {
        if (!ahead(false)) return std::nullopt;
        table[p].wins = readInteger(file);
        if (!ahead(true)) return std::nullopt;
        table[p].name = readTextField(file);
    }
    return table;
}

// Rewrites the table under the lock of its folder. The table is read again
// there: another game may have ended since this one read it, and its entry
// must stay. The new entry goes into that table by the same rule; when the
// file no longer reads as a table, the one read at the start is written.
void writeMergedHighScores(const HighScoreTable& read, std::optional<HighScoreEntry> entry) {
    std::filesystem::path path = gameFilePath(highScoreFileName);
    auto merge = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        std::optional<HighScoreTable> table;
        if (current) table = parseHighScores(*current);
        if (!table) {
            table = read;
            if (entry)
                if (int place = highScorePlace(*table, entry->wins); place > 0)
                    insertHighScore(*table, place, *entry);
        } else if (entry) {
            if (int place = highScorePlace(*table, entry->wins); place > 0)
                insertHighScore(*table, place, *entry);
        }
        return highScoreFileText(*table);
    };
    std::string error;
    if (!updateWholeFile(path, largestGameFile(highScoreFileName), merge, error,
                         highScoreReplaceHook)) {
        reportUnwritable(error);
        raiseError(errorCode::writeFailed);
    }
}

} // namespace

void writeHighScores(const HighScoreTable& table) {
    std::filesystem::path path = gameFilePath(highScoreFileName);
    std::string error;
    if (!replaceWholeFile(path, highScoreFileText(table), error, highScoreReplaceHook)) {
        reportUnwritable(error);
        raiseError(errorCode::writeFailed);
    }
}

void checkHighScore() {
    clearScreen();
    HighScoreTable table{};
    readHighScores(table);
    std::optional<HighScoreEntry> entry;
    if (highScorePlace(table, campaign.wins1) > 0) {
        writeLine("Congratulations! You got a high score!");
        writeLine("Enter your name: ............");
        entry = HighScoreEntry{campaign.wins1, enterHighScoreName()};
    }
    writeMergedHighScores(table, entry);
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
