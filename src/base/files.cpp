#include "base/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/errors.h"

namespace zax {

namespace {

FileLocations locations{{"."}, ".", "."};
std::string problem;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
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

bool atEnd(const TextFile& f) {
    return f.pos >= f.content.size();
}

// Skips what may stand before a field: blanks, line ends and zero characters.
void skipLeading(TextFile& f) {
    while (!atEnd(f)) {
        std::uint8_t c = f.content[f.pos];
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
        if (!atEnd(f) && f.content[f.pos] == '\n') ++f.pos;
    } else if (c == '\n') {
        ++f.pos;
    }
}

// Starts a field; false (after raising the error) when the read cannot happen.
bool beginField(TextFile& f) {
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
        if (c != 0) text += static_cast<char>(c);
        ++f.pos;
    }
    skipSeparator(f);
    return text;
}

} // namespace

void setGameDirectory(const std::filesystem::path& dir) {
    std::filesystem::path d = dir.empty() ? "." : dir;
    locations = FileLocations{{d}, d, d};
}

void setFileLocations(FileLocations l) {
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

std::vector<std::filesystem::path> searchedDirs(const std::string& name) {
    if (isSettingsName(name)) return {locations.configDir};
    return locations.readDirs;
}

std::string dirList(const std::vector<std::filesystem::path>& dirs) {
    std::string text;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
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
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (sameIgnoringCase(entry.path().filename().string(), name) && entry.is_regular_file(ec))
            return entry.path();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findGameFile(const std::string& name) {
    if (!isPlainName(name)) return std::nullopt;
    for (const auto& dir : searchedDirs(name))
        if (auto found = findFileIn(dir, name)) return found;
    return std::nullopt;
}

std::filesystem::path gameFilePath(const std::string& name) {
    const std::filesystem::path& dir =
        isSettingsName(name) ? locations.configDir : locations.writeDir;
    if (isPlainName(name))
        if (auto found = findFileIn(dir, name)) return *found;
    return dir / name;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& name) {
    auto path = findGameFile(name);
    if (!path) {
        problem = name + " not found in " + dirList(searchedDirs(name));
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path->string() + ": " +
                  (errno ? std::strerror(errno) : "cannot open it");
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::string& lastFileProblem() {
    return problem;
}

void openForReading(TextFile& file, const std::string& name) {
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

std::int16_t parseInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 100000L);
    if (negative) value = -value;
    return static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L));
}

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
    while (!atEnd(file) && (isBlank(file.content[file.pos]) || file.content[file.pos] == 0))
        ++file.pos;
    if (atEnd(file)) {
        raiseError(errorCode::inputPastEnd);
        return "";
    }
    std::string text;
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
    while (!text.empty() && isBlank(static_cast<std::uint8_t>(text.back())))
        text.pop_back();
    skipSeparator(file);
    return text;
}

#if __has_include(<unistd.h>)
namespace {

// A symbolic link is followed, so that the file it points to is the one
// rewritten and the link stays.
std::filesystem::path resolvedTarget(const std::filesystem::path& path) {
    std::error_code ec;
    auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real;
}

// A file the player made read-only stays as it is, as on the PC, where a
// read-only file could not be opened for writing, even by root.
bool writable(const std::filesystem::path& path, struct stat& info, bool& exists) {
    exists = ::stat(path.c_str(), &info) == 0;
    if (!exists) return errno == ENOENT;
    if ((info.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return ::access(path.c_str(), W_OK) == 0;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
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
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return true;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    ::close(fd);
    return ok;
}

} // namespace

// Written to a file of our own beside the old one (a new name, created
// exclusively), flushed, given the old file's permissions and renamed over
// it; then the directory is flushed so that the rename survives a power
// cut. The file on disk is always either the old one or the new one, and
// nothing but our own temporary file is ever removed.
bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      void (*beforeRename)()) {
    std::filesystem::path target = resolvedTarget(path);
    struct stat old {};
    bool existed = false;
    if (!writable(target, old, existed)) return false;
    std::string temp = target.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, text);
    // The old file's owner (where we may give it) and mode; a file system
    // that keeps neither (a FAT stick) still gets the file.
    if (existed) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)!::fchown(fd, old.st_uid, old.st_gid);
        (void)!::fchmod(fd, old.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        (void)!::fchmod(fd, 0666 & ~mask);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && beforeRename) beforeRename();
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return syncDirectory(target.parent_path());
}
#else
bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      void (*beforeRename)()) {
    std::filesystem::path temp = path;
    temp += ".new";
    std::FILE* out = std::fopen(temp.string().c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fclose(out) == 0 && ok;
    if (ok && beforeRename) beforeRename();
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) std::filesystem::remove(temp, ec);
    return ok && !ec;
}
#endif

bool replaceWholeFile(const std::filesystem::path& path, const std::string& text,
                      std::string& error) {
    errno = 0;
    if (replaceWholeFile(path, text)) return true;
    error = "cannot write " + path.string() + ": " +
            (errno ? std::strerror(errno) : "the file is read-only");
    return false;
}

} // namespace zax
