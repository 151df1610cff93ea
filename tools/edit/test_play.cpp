/*
 * Runs the game as a child process on a file copy of the level and reports how it ended.
 * startTestPlay writes the file, forks and records the pid. pollTestPlay has to be called again
 * and again after that, since it alone reaps the child, deletes the file and sets the pid back to
 * -1, which allows another start.
 */
#include "test_play.h"

#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "level_file.h"

namespace zax::edit {

namespace fs = std::filesystem;

bool startTestPlay(TestPlay& play, const fs::path& gameExe, const fs::path& gameDir,
                   const fs::path& playDir, const Level& level, int players, std::string& error) {
    if (play.pid > 0) return true;
    // A name the game's menu cannot type, so no player's level is in the way.
    std::string name = ".zaxball-edit-play-" + std::to_string(::getpid());
    fs::path file = playDir / (name + ".zxb");
    if (!writeLevel(file, level, error)) return false;
    std::vector<std::string> args = {gameExe.string(), "--play-level", name, "--players",
                                     std::to_string(players)};
    if (!gameDir.empty()) args.insert(args.begin() + 1, {"--dir", gameDir.string()});
    // These pointers lead into the strings of args, so args must not change from here on.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot start the game";
        std::error_code ec;
        fs::remove(file, ec);
        return false;
    }
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    play.pid = pid;
    play.levelFile = file;
    return true;
}

std::optional<int> pollTestPlay(TestPlay& play) {
    if (play.pid <= 0) return std::nullopt;
    int status = 0;
    pid_t r = ::waitpid(play.pid, &status, WNOHANG);
    if (r == 0) return std::nullopt;
    play.pid = -1;
    std::error_code ec;
    fs::remove(play.levelFile, ec);
    if (r < 0) return -1;
    // A game killed by SIGTERM (15) gives 143, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool testPlayRunning(const TestPlay& play) {
    return play.pid > 0;
}

} // namespace zax::edit
