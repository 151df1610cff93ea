#pragma once
// Faults through the real program: a copy of the built game directory, the
// game run as a separate process (as root or as an ordinary user), and the
// files compared before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    return "at 4 key space\nat 4.5 key 1\nat 5 key esc\nat 7.5 key space\nat 8 key space\n"
           "at 8.5 quit\n";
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

} // namespace fault
