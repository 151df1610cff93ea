#include "front/highscores.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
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

#if __has_include(<unistd.h>)
// The file the table lives in: a symbolic link is followed, so that the table
// it points to is the one rewritten and the link stays.
std::filesystem::path resolvedTarget(const std::filesystem::path& path) {
    std::error_code ec;
    auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real;
}

// A table the player made read-only stays as it is, as on the PC, where a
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

// After the rename the new table is in place; only a failing disk makes the
// flush an error. A directory that cannot be opened, or a file system that
// does not flush directories, leaves nothing to do.
bool syncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return true;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    ::close(fd);
    return ok;
}

// Written to a file of our own beside the old one (a new name, created
// exclusively), flushed, given the old file's permissions and renamed over
// it; then the directory is flushed so that the rename survives a power
// cut. The table on disk is always either the old one or the new one, and
// nothing but our own temporary file is ever removed.
bool replaceFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path target = resolvedTarget(path);
    struct stat old {};
    bool existed = false;
    if (!writable(target, old, existed)) return false;
    std::string temp = target.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, text);
    // The old file's owner (where we may give it) and mode; a file system
    // that keeps neither (a FAT stick) still gets the table.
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
    if (ok && highScoreReplaceHook) highScoreReplaceHook();
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return syncDirectory(target.parent_path());
}
#else
bool replaceFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temp = path;
    temp += ".new";
    std::FILE* out = std::fopen(temp.string().c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fclose(out) == 0 && ok;
    if (ok && highScoreReplaceHook) highScoreReplaceHook();
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) std::filesystem::remove(temp, ec);
    return ok && !ec;
}
#endif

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
    if (!replaceFile(path, highScoreFileText(table))) {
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
