/*
 * Converts levels between text and the editor's model, and loads and saves them. Reading goes
 * through the game's own readInteger on an in-memory TextFile, so the editor takes numbers as the
 * game does. Failures come back as an empty result or false, with the reason in the error string.
 */
#include "level_file.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "base/files.h"

namespace zax::edit {

namespace fs = std::filesystem;

namespace {

// What the game's reader skips before a field.
bool skippable(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

// Looks ahead from the read position without moving it.
bool fieldAhead(const TextFile& f) {
    return std::any_of(f.content.begin() + static_cast<std::ptrdiff_t>(f.pos), f.content.end(),
                       [](std::uint8_t c) { return !skippable(c); });
}

} // namespace

std::optional<Level> parseLevel(const std::string& text, std::string& error) {
    TextFile file;
    file.content.assign(text.begin(), text.end());
    file.isOpen = true;
    Level level;
    // Checked before each read, so the game's reader never meets the end.
    for (int item = 0; item <= cellCount; ++item) {
        if (!fieldAhead(file)) {
            // item equals the count already read: text with 15 numbers fails at item 15. Item 0 is
            // the wall style and items 1 to 98 are the cells, row by row; text after the last
            // number is ignored.
            error = "it ends after " + std::to_string(item) + " of its 99 numbers";
            return std::nullopt;
        }
        std::int16_t value = readInteger(file);
        if (item == 0)
            level.wallStyle = value;
        else
            level.cells[static_cast<std::size_t>(item - 1)] = value;
    }
    return level;
}

std::string formatLevel(const Level& level) {
    std::ostringstream out;
    out << level.wallStyle << "\n";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The width applies to the next output only, so it must stand directly before the
            // number, after the separator.
            out << (column == 0 ? "" : " ") << std::setw(2) << level.at(column, row);
        }
        out << "\n";
    }
    return out.str();
}

bool isMenuName(const std::string& name) {
    // The unsigned char parameter matters: isalnum is undefined for negative values, which a plain
    // char can hold.
    return !name.empty() && name.size() <= 8 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
}

std::optional<Level> readLevel(const fs::path& file, std::string& error) {
    auto text = readRegularFile(file, largestGameFile(file.filename().string()), error);
    if (!text) return std::nullopt;
    // A separate string lets the file's path be put before the parser's reason.
    std::string why;
    auto level = parseLevel(*text, why);
    if (!level) error = file.string() + ": " + why;
    return level;
}

bool writeLevel(const fs::path& file, const Level& level, std::string& error) {
    return replaceWholeFile(file, formatLevel(level), error);
}

fs::path autosavePath(const fs::path& levelFile) {
    fs::path p = levelFile;
    // Appended rather than swapped for the extension: level1.zxb becomes level1.zxb.autosave in
    // the same folder.
    p += ".autosave";
    return p;
}

} // namespace zax::edit
