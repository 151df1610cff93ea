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
#include <functional>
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

// The largest file the game reads of that name's kind: a picture or sprite
// (a header and a 16-bit length of data), the sound bank, or a text file.
std::size_t largestGameFile(const std::string& name);

// The whole file, or nothing when it does not exist or cannot be read.
// Raises nothing; the reason is kept for lastFileProblem.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name);
// Why the last file that could not be read failed, naming the file and
// where it was looked for, for a line on standard error.
const std::string& lastFileProblem();

// Every file the programs read goes through here: only a regular file is
// read (opened without blocking, so a FIFO or a device never stops the
// program), and never more than `largest` bytes. Nothing on failure, with
// "cannot read FILE: why" in `error` (the call that failed, or what the
// file is); `missing` says the file is not there at all.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t largest,
                                           std::string& error, bool* missing = nullptr);
// "a FIFO", "a directory", "a character device", ... for what is at path
// (a link followed), or "" when nothing is there.
std::string fileKind(const std::filesystem::path& path);

// The folders that are the game's own: the folders of the file locations and
// any added here (the build tree). A file is replaced through a symbolic link
// only when the link leads to a regular file inside one of them.
void addOwnFolder(const std::filesystem::path& dir);
std::vector<std::filesystem::path> ownFolders();

// Replaces the file whole: the file on disk is always the old one or the new
// one, the old file's permissions are kept, and a file the player made
// read-only is left alone. Only a regular file is replaced; a symbolic link
// stays and its target is rewritten when that is a regular file in one of
// the game's own folders; anything else (a FIFO, a device, a directory, a
// dangling link, a link that leads elsewhere) is refused. beforeRename, when
// given, runs once the new text is on disk. False with errno saying why
// (EACCES for a read-only file).
bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      void (*beforeRename)() = nullptr);
// The same, with the reason on failure: "cannot write FILE: why".
bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      std::string& error, void (*beforeRename)() = nullptr);

// A read, change and rewrite that no other of the game's programs can come
// between: under an advisory lock on the file's folder, the file is read
// again (nothing when it is missing or cannot be read) and `change` makes
// the new text from it. `change` returning nothing leaves the file as it is.
using FileChange =
    std::function<std::optional<std::string>(const std::optional<std::string>& current)>;
bool updateWholeFile(const std::filesystem::path& path, std::size_t largest,
                     const FileChange& change, std::string& error,
                     void (*beforeRename)() = nullptr);

// The temporary files of a rewrite that did not finish (its program killed)
// are removed from `dir`: only files of the rewrite's own names, older than a
// few minutes, whose writer is no longer running. Lines for standard error
// name what could not be removed.
std::string removeStaleTemporaries(const std::filesystem::path& dir);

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
