#pragma once
// The real headless program with a player of the test's own on its other
// end (--player-pipe): the test reads what the player sees, one line a key
// read, and answers with keys. Every wait is bounded in real time, and the
// program is killed when the test lets go of it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace piped {

// One line of the program: `read|wait INDEX` and then `name value` pairs.
struct View {
    bool waiting = false;
    long index = -1;
    std::map<std::string, std::string> fields;
    long number(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? -1 : std::stol(it->second);
    }
    bool flag(const std::string& name) const {
        auto it = fields.find(name);
        return it != fields.end() && it->second == "true";
    }
    std::string text(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? "" : it->second;
    }
};

inline std::optional<View> parseView(const std::string& line) {
    std::istringstream words(line);
    View view;
    std::string kind;
    if (!(words >> kind >> view.index) || (kind != "read" && kind != "wait")) return std::nullopt;
    view.waiting = kind == "wait";
    for (std::string name, value; words >> name;) {
        if (!(words >> value)) return std::nullopt;
        view.fields[name] = value;
    }
    return view;
}

class Game {
  public:
    Game() = default;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game() {
        closeEnds();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!errPath.empty()) std::filesystem::remove(errPath, ec);
    }

    // The program with these arguments after its path, --headless and
    // --player-pipe added.
    bool start(const std::vector<std::string>& args) {
        // A program that has gone shows as a failed write, not the test's end.
        ::signal(SIGPIPE, SIG_IGN);
        int toProgram[2], fromProgram[2];
        if (::pipe2(toProgram, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromProgram, O_CLOEXEC) != 0) {
            ::close(toProgram[0]), ::close(toProgram[1]);
            return false;
        }
        errPath = (std::filesystem::temp_directory_path() /
                   ("zaxpipe-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)))
                      .string();
        std::vector<std::string> argv = {ZAX_GAME_EXE, "--headless", "--player-pipe"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid = ::fork();
        if (pid == 0) {
            // The program must look after a closed pipe itself.
            ::signal(SIGPIPE, SIG_DFL);
            int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(toProgram[0], 0), ::dup2(fromProgram[1], 1), ::dup2(err, 2);
            std::vector<char*> raw;
            for (auto& a : argv)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(toProgram[0]);
        ::close(fromProgram[1]);
        out = toProgram[1];
        in = fromProgram[0];
        return pid > 0;
    }

    // The program's next line, waiting at most `seconds`; nothing when its
    // output ended or the time ran out (`timedOut` tells which).
    std::optional<std::string> line(double seconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (auto nl = buffered.find('\n'); nl != std::string::npos) {
                std::string text = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return text;
            }
            if (in < 0) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                return std::nullopt;
            }
            pollfd p{in, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::read(in, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(in);
                in = -1;
                continue;
            }
            buffered.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends `text` as it is (the test adds the newline); false when the
    // program has closed its input.
    bool send(const std::string& text) {
        if (out < 0) return false;
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(out, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool answer(const std::string& text) { return send(text + "\n"); }

    void closeOutput() {
        if (out >= 0) ::close(out);
        out = -1;
    }
    void closeInput() {
        if (in >= 0) ::close(in);
        in = -1;
    }

    // Closes both ends and waits at most `seconds` for the exit status
    // (-1 when it had to be killed or died of a signal).
    int finish(double seconds = 60) {
        closeEnds();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int raw = 0;
        while (pid > 0 && ::waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pid = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string err() const {
        std::ifstream f(errPath);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    bool timedOut = false;

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    void closeEnds() {
        closeOutput();
        closeInput();
    }
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffered;
    std::string errPath;
};

} // namespace piped
