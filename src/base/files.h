#pragma once
// Files of the game directory. A name is looked up exactly first, then
// regardless of upper and lower case, as the original file system did.
// Text files are read field by field with the game's reading rules.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zax {

void setGameDirectory(const std::filesystem::path& dir);
const std::filesystem::path& gameDirectory();

// The path of an existing file of that name, or nothing.
std::optional<std::filesystem::path> findGameFile(const std::string& name);
// Where a file of that name is written: the existing file, else a new one.
std::filesystem::path gameFilePath(const std::string& name);

// The whole file, or nothing when it does not exist. Raises nothing.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name);

// A text file opened for reading. Opening a missing file raises error 53;
// when the program goes on, the file stays unopened and every read from it
// raises error 52. A read past the end raises error 62.
struct TextFile {
    std::vector<std::uint8_t> content;
    std::size_t pos = 0;
    bool isOpen = false;
};

void openForReading(TextFile& file, const std::string& name);
void closeFile(TextFile& file);

// A decimal integer field. Text that is not a decimal integer reads as the
// value of its leading sign and digits (0 when there are none); a value
// outside the signed 16-bit range is stored as the nearest limit.
std::int16_t readInteger(TextFile& file);
// A decimal real field; text that is not a number reads as its leading
// numeric part, or 0.
float readReal(TextFile& file);
// A text field: quoted (to the closing quote, line ends included) or
// unquoted (to the next comma or line end, trailing blanks dropped).
// Zero characters are skipped.
std::string readTextField(TextFile& file);

// Numeric conversion of one field's text by the rules above.
std::int16_t parseInteger(const std::string& text);
float parseReal(const std::string& text);

} // namespace zax
