#pragma once
// Faults through the real program: a copy of the built game directory, the
// game run as a separate process (as root or as an ordinary user), and the
// files compared before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"

namespace fault {

namespace fs = std::filesystem;

// The ordinary user the permission cases run as (root ignores permissions).
constexpr int nobodyId = 65534;

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file of a directory by name, with its content.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink())
            files[e.path().filename().string()] = readFile(e.path());
    return files;
}

// A copy of the built game directory with sound off, so that runs are quick.
struct GameCopy {
    GameCopy() {
        fs::copy(ZAX_GAME_DIR, dir.path, fs::copy_options::recursive);
        dir.write("SETTINGS.CFG", "0\r\n0\r\n");
    }
    fixture::TempDir dir;
    fs::path path(const std::string& name) const { return dir.path / name; }
};

struct Outcome {
    int status = -1;   // exit status, or -1 when ended by a signal
    int signal = 0;    // the signal that ended it
    std::string error; // what it wrote on stderr
    std::map<std::string, std::string> state;
};

// Whether the program can be run as an ordinary user here.
inline bool canRunAsNobody() {
    static int ok = -1;
    if (ok < 0)
        ok =
            ::geteuid() == 0 &&
            std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0;
    return ok == 1;
}

// Runs the game headless on `dir` with the script; the state file taken by
// the script's `state end` lines is read back.
inline Outcome runGame(const fs::path& dir, const std::string& script, bool asNobody = false,
                       const std::string& prefix = "") {
    fixture::TempDir work;
    work.write("run.script", script);
    if (asNobody) {
        fs::permissions(work.path, fs::perms::all);
        ::chown(work.path.c_str(), nobodyId, nobodyId);
    }
    std::string command = prefix;
    if (asNobody) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += quoted(ZAX_GAME_EXE) + " --headless --seed 3 --dir " + quoted(dir.string()) +
               " --script " + quoted((work.path / "run.script").string()) + " --end-state " +
               quoted((work.path / "end.txt").string()) + " 2>" +
               quoted((work.path / "err.txt").string());
    int raw = std::system(command.c_str());
    Outcome out;
    if (WIFEXITED(raw)) out.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) out.signal = WTERMSIG(raw);
    out.error = work.read("err.txt");
    out.state = fixture::readState(work.path / "end.txt");
    return out;
}

// The first line of the fatal error screen for a code.
inline std::string fatalLine(int code) {
    return "An unexpected program error has occured.  The error code was: " + std::to_string(code) +
           " ";
}

// Keys that reach the menu, play the campaign and leave it with Esc (a loss,
// which rewrites the high score table), then end the run at the menu; the
// last space ends a fatal screen (exit status 1) and is ignored by the menu.
inline std::string lossScript() {
    return fixture::pastTitle + "after 0.5 key 1\nafter 0.5 key esc\nafter 2.5 key space\n"
                                "after 0.5 key space\nafter 0.5 quit\n";
}

// A hand-made table: the game writes it back in its own quoted form.
inline std::string handMadeTable() {
    std::string t;
    for (int i = 10; i >= 1; --i)
        t += " " + std::to_string(i) + ", NAME" + std::to_string(i) + "\r\n";
    return t;
}
inline std::string rewrittenTable() {
    std::string t;
    for (int i = 10; i >= 1; --i)
        t += std::to_string(i) + ",\"NAME" + std::to_string(i) + "\"\r\n";
    return t;
}

// Something other than a regular file where the programs keep one of
// their files. The devices are nodes the test makes itself in a folder of
// its own (a null device to write into, a zero device that never ends), so
// no case can reach the machine's own /dev whatever the programs do.
enum class Odd { linkToDevice, fifo, folder, danglingLink, linkOutside, endlessDevice };

inline const char* nameOf(Odd o) {
    switch (o) {
    case Odd::linkToDevice: return "a link to a device";
    case Odd::fifo: return "a FIFO";
    case Odd::folder: return "a folder";
    case Odd::danglingLink: return "a dangling link";
    case Odd::linkOutside: return "a link to a file outside the game's folders";
    case Odd::endlessDevice: return "an endless device";
    }
    return "";
}

inline constexpr Odd allOdd[] = {Odd::linkToDevice, Odd::fifo,        Odd::folder,
                                 Odd::danglingLink, Odd::linkOutside, Odd::endlessDevice};

// Device nodes can be made only with the right to (root, outside a
// restricted container).
inline bool canMakeDevices() {
    static int ok = -1;
    if (ok < 0) {
        fixture::TempDir d;
        ok = ::mknod((d.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return ok == 1;
}

// The odd thing put at `path` (whatever was there removed), and how to tell
// afterwards that nothing outside was touched. `outside` is a folder that
// is not the game's.
struct OddFile {
    Odd odd;
    fs::path path, outside;
    fs::path target;         // what a link leads to
    std::string outsideText; // in the file a link leads to outside

    OddFile(Odd o, const fs::path& p, const fs::path& out, std::string text = "not the game's\n")
        : odd(o), path(p), outside(out), outsideText(std::move(text)) {
        std::error_code ec;
        fs::remove_all(path, ec);
        switch (odd) {
        case Odd::linkToDevice:
            target = outside / "null";
            ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3));
            fs::create_symlink(target, path);
            break;
        case Odd::fifo: ::mkfifo(path.c_str(), 0644); break;
        case Odd::folder: fs::create_directory(path); break;
        case Odd::danglingLink:
            target = outside / "nothing-here";
            fs::create_symlink(target, path);
            break;
        case Odd::linkOutside:
            target = outside / "theirs.txt";
            std::ofstream(target, std::ios::binary) << outsideText;
            fs::create_symlink(target, path);
            break;
        case Odd::endlessDevice: ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)); break;
        }
    }
    bool needsDevice() const { return odd == Odd::linkToDevice || odd == Odd::endlessDevice; }

    // What the programs say of it: its type, or why a link is not followed.
    std::string reason() const {
        switch (odd) {
        case Odd::linkToDevice:
        case Odd::endlessDevice: return "character device";
        case Odd::fifo: return "FIFO";
        case Odd::folder: return "directory";
        case Odd::danglingLink: return "does not exist";
        case Odd::linkOutside: return "outside the game's own folders";
        }
        return "";
    }

    // Still what the test made, at `at` (the path itself unless the
    // programs moved it aside), and nothing made or changed outside.
    void expectUntouched(const fs::path& at) const {
        fs::file_type type = fs::symlink_status(at).type();
        switch (odd) {
        case Odd::linkToDevice:
            EXPECT_EQ(type, fs::file_type::symlink);
            EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::character);
            break;
        case Odd::fifo: EXPECT_EQ(type, fs::file_type::fifo); break;
        case Odd::folder: EXPECT_EQ(type, fs::file_type::directory); break;
        case Odd::danglingLink:
            EXPECT_EQ(type, fs::file_type::symlink);
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made through the link";
            break;
        case Odd::linkOutside:
            EXPECT_EQ(type, fs::file_type::symlink);
            EXPECT_EQ(readFile(target), outsideText);
            break;
        case Odd::endlessDevice: EXPECT_EQ(type, fs::file_type::character); break;
        }
        std::size_t made = odd == Odd::linkToDevice || odd == Odd::linkOutside ? 1 : 0;
        EXPECT_EQ(static_cast<std::size_t>(
                      std::distance(fs::directory_iterator(outside), fs::directory_iterator())),
                  made)
            << "a file was made outside the game's folders";
    }
};

} // namespace fault
