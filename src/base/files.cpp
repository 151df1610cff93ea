/*
 * Finds the game's files by name whatever their case, reads them whole, takes text files apart
 * field by field, and rewrites files so that a failed write leaves the old one. A read goes from
 * the name through the searched folders to a size-checked read of a regular file; for text, the
 * bytes then sit in a TextFile whose position the field readers move forward. A rewrite first
 * settles which file a path really means, then fills a temporary file beside it and renames that
 * into place. The folders and the last read problem are kept for the whole process, so the folders
 * must be set before names are looked up, or the current directory is used.
 */
#include "base/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "base/errors.h"

namespace zax {

namespace {

FileLocations locations{{"."}, ".", "."};
// Set when readWholeFile fails and not cleared by a later success, so it means something only
// right after a failure.
std::string problem;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads b for as long as a lasts. The casts
    // keep characters above 127 from reaching tolower as negative numbers, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A plain file name only: the game never names a file in another directory,
// so a typed name cannot reach outside the game directory.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(std::uint8_t c) {
    return c == '\r' || c == '\n';
}

// The field readers test this before they look at content[pos], which is what keeps them inside
// the buffer.
bool atEnd(const TextFile& f) {
    return f.pos >= f.content.size();
}

// Skips what may stand before a field: blanks, line ends and zero characters.
void skipLeading(TextFile& f) {
    while (!atEnd(f)) {
        std::uint8_t c = f.content[f.pos];
        // A comma is not skipped, so an empty field counts: "5,,7" reads as the numbers 5, 0 and
        // 7.
        if (!isBlank(c) && !isLineEnd(c) && c != 0) break;
        ++f.pos;
    }
}

// After a field: blanks, then one comma or one line end (CR, LF or CR LF).
void skipSeparator(TextFile& f) {
    while (!atEnd(f) && isBlank(f.content[f.pos]))
        ++f.pos;
    if (atEnd(f)) return;
    std::uint8_t c = f.content[f.pos];
    if (c == ',') {
        ++f.pos;
    } else if (c == '\r') {
        ++f.pos;
        // CR LF must go as one. A leftover LF would make the next readTextField, which does not
        // skip line ends, return an empty string.
        if (!atEnd(f) && f.content[f.pos] == '\n') ++f.pos;
    } else if (c == '\n') {
        ++f.pos;
    }
}

// Starts a field; false (after raising the error) when the read cannot happen.
bool beginField(TextFile& f) {
    // raiseError can return when the handler lets the program go on, so the number readers must
    // still handle false; they give 0 and leave the field unread.
    if (!f.isOpen) {
        raiseError(errorCode::fileNotOpen);
        return false;
    }
    skipLeading(f);
    if (atEnd(f)) {
        raiseError(errorCode::inputPastEnd);
        return false;
    }
    return true;
}

std::string numberFieldText(TextFile& f) {
    std::string text;
    while (!atEnd(f)) {
        std::uint8_t c = f.content[f.pos];
        if (c == ',' || isBlank(c) || isLineEnd(c)) break;
        // Zero characters inside a number are dropped rather than ending it, so "1", zero, "2"
        // reads as 12.
        if (c != 0) text += static_cast<char>(c);
        ++f.pos;
    }
    skipSeparator(f);
    return text;
}

} // namespace

// An empty path stands for the current directory. Folders added with addOwnFolder are not touched.
void setGameDirectory(const std::filesystem::path& dir) {
    std::filesystem::path d = dir.empty() ? "." : dir;
    locations = FileLocations{{d}, d, d};
}

void setFileLocations(FileLocations l) {
    // With no folder to read from, only the settings file could be found, so the folder for
    // writing stands in. This must come before the move, which empties l.
    if (l.readDirs.empty()) l.readDirs = {l.writeDir};
    locations = std::move(l);
}

const FileLocations& fileLocations() {
    return locations;
}

const std::filesystem::path& gameDirectory() {
    return locations.writeDir;
}

namespace {

bool isSettingsName(const std::string& name) {
    return sameIgnoringCase(name, settingsFileName);
}

// The settings file is looked for in its own folder alone; a copy in one of the read folders is
// ignored.
std::vector<std::filesystem::path> searchedDirs(const std::string& name) {
    if (isSettingsName(name)) return {locations.configDir};
    return locations.readDirs;
}

std::string dirList(const std::vector<std::filesystem::path>& dirs) {
    std::string text;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // Three folders a, b and c come out as "a, b or c".
        if (i > 0) text += i + 1 == dirs.size() ? " or " : ", ";
        text += dirs[i].string();
    }
    return text;
}

} // namespace

std::optional<std::filesystem::path> findFileIn(const std::filesystem::path& dir,
                                                const std::string& name) {
    if (!isPlainName(name)) return std::nullopt;
    std::error_code ec;
    std::filesystem::path exact = dir / name;
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    // Reached only when the exact spelling is absent. Folder order is up to the file system, so
    // among several names that differ only in case, any one may be returned. A folder that cannot
    // be opened gives an empty loop through ec, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (sameIgnoringCase(entry.path().filename().string(), name) && entry.is_regular_file(ec))
            return entry.path();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findGameFile(const std::string& name) {
    if (!isPlainName(name)) return std::nullopt;
    // The order of the folders is their priority: a file in an earlier one hides its namesake in a
    // later one.
    for (const auto& dir : searchedDirs(name))
        if (auto found = findFileIn(dir, name)) return found;
    return std::nullopt;
}

std::filesystem::path gameFilePath(const std::string& name) {
    const std::filesystem::path& dir =
        isSettingsName(name) ? locations.configDir : locations.writeDir;
    // A file already there under another spelling keeps it, so writing SCORES.DAT over an existing
    // scores.dat does not leave two files side by side.
    if (isPlainName(name))
        if (auto found = findFileIn(dir, name)) return *found;
    return dir / name;
}

// The extension alone sets the limit: 65542 bytes for images, 109206 for sound banks and 1048576
// for the rest. readRegularFile refuses anything larger.
std::size_t largestGameFile(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    // A header of 7 bytes and at most a 16-bit count of pixels.
    if (sameIgnoringCase(ext, ".FSI") || sameIgnoringCase(ext, ".BSG")) return 7 + 65535;
    // A header of 6 bytes and at most 2184 records of 50 bytes.
    if (sameIgnoringCase(ext, ".SND")) return 6 + 2184 * 50;
    // Text read field by field: room for any hand-made blanks.
    return 1 << 20;
}

// Raises no error itself: on failure it returns nothing and leaves the reason for lastFileProblem,
// and the caller decides whether to raise one.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name) {
    auto path = findGameFile(name);
    if (!path) {
        problem = name + " not found in " + dirList(searchedDirs(name));
        // Something of that name that is not a file says what it is.
        for (const auto& dir : searchedDirs(name)) {
            if (!isPlainName(name)) break;
            std::string kind = fileKind(dir / name);
            std::error_code ec;
            // fileKind follows links, so it is empty both for an absent name and for a link that
            // leads nowhere. Asking about the link itself tells the two apart.
            if (kind.empty() && std::filesystem::is_symlink(dir / name, ec)) {
                problem = "cannot read " + (dir / name).string() + ": it is a symbolic link to " +
                          std::filesystem::read_symlink(dir / name, ec).string() +
                          ", which does not exist";
                break;
            }
            if (!kind.empty()) {
                problem = "cannot read " + (dir / name).string() + ": it is " + kind +
                          ", not a regular file";
                break;
            }
        }
        return std::nullopt;
    }
    std::string error;
    auto text = readRegularFile(*path, largestGameFile(name), error);
    if (!text) {
        problem = error;
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

const std::string& lastFileProblem() {
    return problem;
}

void openForReading(TextFile& file, const std::string& name) {
    // Cleared before the read, so that a failed open leaves none of the previous file's content or
    // position behind.
    file = TextFile{};
    auto data = readWholeFile(name);
    if (!data) {
        raiseError(errorCode::fileNotFound);
        return;
    }
    file.content = std::move(*data);
    file.isOpen = true;
}

void closeFile(TextFile& file) {
    file = TextFile{};
}

// Reads an optional sign and the digits after it, and ignores what follows: "12abc" gives 12,
// "3.7" gives 3, and text with no leading digits gives 0. Values out of range stop at the nearest
// limit, so "-40000" gives -32768.
std::int16_t parseInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    // The cap is beyond the 16-bit range, so the clamp below still sees an overflow, yet small
    // enough that times ten plus a digit fits in a long however many digits follow.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 100000L);
    if (negative) value = -value;
    return static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L));
}

// Takes the longest number at the start, so "1.5x" gives 1.5. strtof leaves end at begin when it
// finds none, and the result is then 0.
float parseReal(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    return end == begin ? 0.0f : v;
}

std::int16_t readInteger(TextFile& file) {
    if (!beginField(file)) return 0;
    return parseInteger(numberFieldText(file));
}

float readReal(TextFile& file) {
    if (!beginField(file)) return 0;
    return parseReal(numberFieldText(file));
}

std::string readTextField(TextFile& file) {
    if (!file.isOpen) {
        raiseError(errorCode::fileNotOpen);
        return "";
    }
    // Unlike the number readers, this does not skip line ends: an empty line is a field of its own
    // and reads as an empty string.
    while (!atEnd(file) && (isBlank(file.content[file.pos]) || file.content[file.pos] == 0))
        ++file.pos;
    if (atEnd(file)) {
        raiseError(errorCode::inputPastEnd);
        return "";
    }
    std::string text;
    // Between quotes, commas, line ends and outer blanks belong to the text. Without a closing
    // quote the field runs to the end of the file.
    if (file.content[file.pos] == '"') {
        ++file.pos;
        while (!atEnd(file) && file.content[file.pos] != '"') {
            if (file.content[file.pos] != 0) text += static_cast<char>(file.content[file.pos]);
            ++file.pos;
        }
        if (!atEnd(file)) ++file.pos; // the closing quote
        skipSeparator(file);
        return text;
    }
    while (!atEnd(file)) {
        std::uint8_t c = file.content[file.pos];
        if (c == ',' || isLineEnd(c)) break;
        if (c != 0) text += static_cast<char>(c);
        ++file.pos;
    }
    // Only unquoted text loses its trailing blanks; the quoted branch has already returned.
    while (!text.empty() && isBlank(static_cast<std::uint8_t>(text.back())))
        text.pop_back();
    skipSeparator(file);
    return text;
}

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file";
}

// Owns one descriptor and closes it on every way out of a function. Copying is forbidden because
// two owners would close the same number twice; -1 means nothing is owned.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::vector<std::filesystem::path> extraFolders;

// Whether `path` (made canonical) lies inside `dir` or is it.
bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
    std::error_code ec;
    // Links in the folder's own path are resolved too, since the other path is canonical and the
    // two are compared part by part.
    std::filesystem::path d = std::filesystem::weakly_canonical(dir, ec);
    if (ec || d.empty()) return false;
    auto p = path.begin();
    for (auto part = d.begin(); part != d.end(); ++part, ++p) {
        if (part->empty()) continue; // a trailing separator
        // Whole parts are compared, not characters, so /games/zax2 is not taken to lie inside
        // /games/zax.
        if (p == path.end() || *p != *part) return false;
    }
    return true;
}

} // namespace

std::string fileKind(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "";
    return kindOf(info.st_mode);
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t largest,
                                           std::string& error, bool* missing) {
    // Becomes true only when the open fails with ENOENT, so a caller can tell an absent file from
    // one that is there but cannot be read.
    if (missing) *missing = false;
    auto fail = [&](const std::string& why) {
        error = "cannot read " + path.string() + ": " + why;
        return std::nullopt;
    };
    // Without blocking: opening a FIFO with no writer, or a terminal, returns
    // at once, and the type is then checked on what was opened.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        if (missing) *missing = errno == ENOENT;
        return fail(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail("it is " + kindOf(info.st_mode) + ", not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > largest)
        return fail("it holds " + std::to_string(info.st_size) + " bytes, more than the " +
                    std::to_string(largest) + " such a file can have");
    std::string text;
    // One byte more than allowed shows a file that grew while it was read.
    text.resize(std::min(static_cast<std::size_t>(info.st_size), largest) + 1);
    std::size_t done = 0;
    for (;;) {
        // A 10-byte file gets a buffer of 11: the first read brings 10, the next returns 0 and the
        // loop ends. A full buffer means the file grew, so it is enlarged, to at most largest + 1.
        // It must grow before the read, because asking for no bytes also returns 0 and would look
        // like the end.
        if (done == text.size()) {
            if (done > largest) break;
            text.resize(std::min(largest + 1, text.size() * 2 + 4096));
        }
        ssize_t n = ::read(file.fd, text.data() + done, text.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > largest)
        return fail("it holds more than the " + std::to_string(largest) +
                    " bytes such a file can have");
    text.resize(done);
    return text;
}

void addOwnFolder(const std::filesystem::path& dir) {
    if (!dir.empty()) extraFolders.push_back(dir);
}

// Built anew on each call, so a change of locations counts at once. These are the folders inside
// which a rewrite may follow a link.
std::vector<std::filesystem::path> ownFolders() {
    std::vector<std::filesystem::path> dirs = {locations.writeDir, locations.configDir};
    dirs.insert(dirs.end(), extraFolders.begin(), extraFolders.end());
    return dirs;
}

namespace {

// Where a rewrite of `path` goes: the file itself, a new file, or the
// regular file a link leads to inside the game's own folders. Anything else
// is refused with the reason.
std::optional<std::filesystem::path> rewriteTarget(const std::filesystem::path& path,
                                                   std::string& why) {
    struct stat info {};
    // lstat describes the link itself where stat would describe what it leads to, and links need
    // the separate checks below. A name that does not exist yet is a valid target.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return path;
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) return path;
    if (!S_ISLNK(info.st_mode)) {
        why = "it is " + kindOf(info.st_mode) + ", and only a regular file is replaced";
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    std::string link = "it is a symbolic link to " + to.string();
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) {
        why = link + (ec == std::errc::no_such_file_or_directory
                          ? ", which does not exist, and no file is made through a link"
                          : ", which cannot be followed: " + ec.message());
        return std::nullopt;
    }
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = link + ", which is " + kindOf(info.st_mode) + ", and only a regular file is replaced";
        return std::nullopt;
    }
    for (const auto& dir : ownFolders())
        if (inside(real, dir)) return real;
    why = link + ", outside the game's own folders, and is not followed there";
    return std::nullopt;
}

// A file the player made read-only stays as it is, as on the PC, where a
// read-only file could not be opened for writing, even by root.
bool writable(const std::filesystem::path& path, struct stat& info, bool& exists,
              std::string& why) {
    exists = ::stat(path.c_str(), &info) == 0;
    if (!exists) return true;
    // A rename needs permission on the folder only, so without this test a read-only file would be
    // replaced. access alone says yes to root, hence the write bits: mode 0444 leaves none and is
    // refused, 0644 leaves 0200.
    if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
        errno = EACCES;
        why = std::strerror(EACCES);
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than it is given, so the loop goes on from what was accepted.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// After the rename the new file is in place; only a failing disk makes the
// flush an error. A directory that cannot be opened, or a file system that
// does not flush directories, leaves nothing to do.
bool syncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    // The listed errors mean that this file system has no such flush, and they count as success.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    ::close(fd);
    return ok;
}

// The temporary file of a rewrite: NAME.zaxtmpPID.XXXXXX beside the target,
// the writer's process id in it so that a leftover can be told from a
// rewrite under way.
constexpr const char* tempMark = ".zaxtmp";

std::optional<pid_t> temporaryWriter(const std::string& name) {
    auto mark = name.rfind(tempMark);
    if (mark == std::string::npos || mark == 0) return std::nullopt;
    std::size_t i = mark + std::strlen(tempMark), digits = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])))
        ++i;
    // In SCORES.DAT.zaxtmp123.aB3xYz the mark is at 10, the digits run from 17 to 20, and the dot
    // with six characters brings the length to 27, which is i + 7. At most nine digits are taken,
    // so that the number fits a pid_t.
    if (i == digits || i - digits > 9 || i + 7 != name.size() || name[i] != '.')
        return std::nullopt;
    for (std::size_t k = i + 1; k < name.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(name[k]))) return std::nullopt;
    return static_cast<pid_t>(std::stol(name.substr(digits, i - digits)));
}

// Until the rename, all work is on the temporary file, so a failure leaves the old content whole,
// and someone opening the path finds either the old text or the new, not a part. On failure `why`
// holds the reason.
bool replaceFile(const std::filesystem::path& path, const std::string& text, std::string& why,
                 void (*beforeRename)()) {
    auto resolved = rewriteTarget(path, why);
    if (!resolved) {
        errno = 0;
        return false;
    }
    const std::filesystem::path& target = *resolved;
    struct stat old {};
    bool existed = false;
    if (!writable(target, old, existed, why)) return false;
    // Made in the target's own folder because rename cannot cross file systems. The form of the
    // name must stay in step with temporaryWriter, or leftovers would no longer be recognised.
    std::string temp = target.string() + tempMark + std::to_string(::getpid()) + ".XXXXXX";
    // mkostemp writes the final name into temp and creates the file for its owner alone, which is
    // why the mode is set below.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        why = "cannot make a new file beside it: " + std::string(std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, text);
    // The old file's owner (where we may give it) and mode; a file system
    // that keeps neither (a FAT stick) still gets the file.
    if (existed) {
        // The owner comes before the mode, since changing the owner can clear the set-id bits that
        // fchmod restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)!::fchown(fd, old.st_uid, old.st_gid);
        (void)!::fchmod(fd, old.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        (void)!::fchmod(fd, 0666 & ~mask);
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an empty
    // or partial file. The calls stand before "&& ok" so that the descriptor is closed even after
    // a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    int saved = errno;
    // Runs when the new text is complete on disk and the path still holds the old one.
    if (ok && beforeRename) beforeRename();
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // unlink may change errno, so the rewrite's own error is kept for the message and the
        // caller.
        saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        why = std::strerror(errno);
        return false;
    }
    // The new file is already in place here, so false means only that the rename may not survive a
    // power cut.
    if (!syncDirectory(target.parent_path())) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// The lock of a folder's rewrites, held while it lives. Taken on the folder
// itself, so that no lock file is left beside the player's files. A holder
// that never lets go (a stopped program) is waited for only a few seconds.
struct FolderLock {
    FileDescriptor dir;
    bool held = false;
    explicit FolderLock(const std::filesystem::path& folder)
        : dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (dir.fd < 0) return;
        // 500 tries with 10 ms between them make about five seconds. After that held stays false,
        // and the constructor returns without the lock.
        for (int tries = 0; tries < 500; ++tries) {
            // The lock is advisory: it holds back only programs that also take it. Without LOCK_NB
            // the call would wait for as long as the other holder keeps it.
            if (::flock(dir.fd, LOCK_EX | LOCK_NB) == 0) {
                held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            ::usleep(10000);
        }
    }
    ~FolderLock() {
        if (held) ::flock(dir.fd, LOCK_UN);
    }
};

} // namespace

bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      void (*beforeRename)()) {
    std::string why;
    return replaceFile(path, text, why, beforeRename);
}

bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      std::string& error, void (*beforeRename)()) {
    std::string why;
    if (replaceFile(path, text, why, beforeRename)) return true;
    error = "cannot write " + path.string() + ": " + why;
    return false;
}

// Reads, changes and rewrites under one lock, so that two programs updating the same file do not
// lose each other's changes. The change gets no text when there is no regular file or it cannot be
// read; if it returns none, nothing is written and that counts as success. It must not update
// another file in the same folder, as that call would wait for the lock held here.
bool updateWholeFile(const std::filesystem::path& path, std::size_t largest,
                     const FileChange& change, std::string& error, void (*beforeRename)()) {
    std::string why;
    auto target = rewriteTarget(path, why);
    if (!target) {
        error = "cannot write " + path.string() + ": " + why;
        return false;
    }
    // Taken on the folder of the resolved file, so programs that reach one file through different
    // links share a lock.
    FolderLock lock(target->parent_path());
    std::string ignored;
    std::optional<std::string> current;
    if (fileKind(*target) == "a regular file") current = readRegularFile(*target, largest, ignored);
    auto text = change(current);
    if (!text) return true;
    return replaceWholeFile(path, *text, error, beforeRename);
}

// Deletes temporary files that a stopped rewrite left in the folder. A failed removal adds a line
// to the result and the scan goes on; an empty result means there is nothing to report.
std::string removeStaleTemporaries(const std::filesystem::path& dir) {
    constexpr std::time_t staleSeconds = 5 * 60;
    std::string lines;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return lines;
    std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        auto writer = temporaryWriter(name);
        if (!writer) continue;
        std::filesystem::path file = dir / name;
        struct stat info {};
        // The age test spares a rewrite that may be under way: a file changed 120 seconds ago is
        // kept, one of 300 seconds or more goes on to the check of its writer. lstat keeps a link
        // with a matching name from being taken for a leftover.
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || now - info.st_mtime < staleSeconds)
            continue;
        // A writer still running (or a process of that number) keeps it.
        if (*writer == ::getpid() || ::kill(*writer, 0) == 0 || errno != ESRCH) continue;
        if (::unlink(file.c_str()) != 0)
            lines +=
                "cannot remove the leftover " + file.string() + ": " + std::strerror(errno) + "\n";
    }
    ::closedir(d);
    return lines;
}

} // namespace zax
