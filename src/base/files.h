#pragma once
// The game's files. A name is looked up exactly first, then regardless of
// upper and lower case, as the original file system did. Text files are read
// field by field with the game's reading rules.
//
// The files may be spread over several directories: an installed game reads
// the player's own directory before the shipped data, writes only into the
// player's directory, and keeps SETTINGS.CFG in a configuration directory of
// its own. A portable game keeps everything in one directory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zax {

inline constexpr const char* settingsFileName = "SETTINGS.CFG";

struct FileLocations {
    std::vector<std::filesystem::path> readDirs; // searched in this order
    std::filesystem::path writeDir;              // HIGHS.DAT, screenshots
    std::filesystem::path configDir;             // SETTINGS.CFG, and only there
};

// Everything in one directory.
void setGameDirectory(const std::filesystem::path& dir);
void setFileLocations(FileLocations locations);
const FileLocations& fileLocations();
// Where the game writes its files.
const std::filesystem::path& gameDirectory();

// The path of an existing file of that name, or nothing.
std::optional<std::filesystem::path> findGameFile(const std::string& name);
// The same in one directory only.
std::optional<std::filesystem::path> findFileIn(const std::filesystem::path& dir,
                                                const std::string& name);
// Where a file of that name is written: the existing file of the directory
// written to, else a new one there. A shipped file is never written over.
std::filesystem::path gameFilePath(const std::string& name);

// The whole file, or nothing when it does not exist or cannot be read.
// Raises nothing; the reason is kept for lastFileProblem.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name);
// Why the last file that could not be read failed, naming the file and
// where it was looked for, for a line on standard error.
const std::string& lastFileProblem();

// Replaces the file whole: the file on disk is always the old one or the new
// one, a symbolic link stays and its target is rewritten, the old file's
// permissions are kept, and a file the player made read-only is left alone.
// beforeRename, when given, runs once the new text is on disk. False with
// errno saying why (EACCES for a read-only file).
bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      void (*beforeRename)() = nullptr);
// The same, with the reason on failure: "cannot write FILE: why".
bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      std::string& error);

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
