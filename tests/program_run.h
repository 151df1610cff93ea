#pragma once
// Running a built program as a player would: its own environment, its
// output kept apart, and stopped after a generous limit so that a program
// that hangs fails its test instead of stalling the suite.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace program {

struct Run {
    int status = -1; // the exit status; -1 when killed or not started
    bool stopped = false;
    std::string out, err;
};

// `env`: variables set (a value) or removed (nothing) in the inherited environment.
inline Run run(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& env = {},
               const std::string& input = "", int limitSeconds = 120) {
    namespace fs = std::filesystem;
    fs::path scratch = fs::temp_directory_path() /
                       ("zaxrun-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    fs::create_directories(scratch);
    std::ofstream(scratch / "in") << input;
    Run r;
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        int in = ::open((scratch / "in").c_str(), O_RDONLY);
        int out = ::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int raw = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            r.stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.stopped && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = slurp(scratch / "out");
    r.err = slurp(scratch / "err");
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return r;
}

// A program in the background, its standard error in a file that a test
// reads while it runs; killed when the test lets go of it.
struct Background {
    pid_t pid = -1;
    std::string errPath;
    int status = -1;
    Background() = default;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void start(const std::vector<std::string>& argv, const std::string& err) {
        errPath = err;
        pid = ::fork();
        if (pid == 0) {
            FILE* e = std::freopen(err.c_str(), "w", stderr);
            FILE* o = std::freopen("/dev/null", "w", stdout);
            (void)e, (void)o;
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    std::string err() const {
        std::ifstream in(errPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // True once the program has ended (its status kept).
    bool ended() {
        if (pid < 0) return true;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        return true;
    }
    // The first group of the first stderr line matching `pattern` (the
    // whole match when it has no group), waiting at most `seconds`; empty
    // when the program ended or time ran out.
    std::string waitFor(const std::string& pattern, double seconds = 120) {
        std::regex re(pattern);
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::smatch m;
            std::string text = err();
            if (std::regex_search(text, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
            if (ended()) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
    // The exit status, or -1 when it had not ended after `seconds` (or was killed).
    int wait(double seconds = 600) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid >= 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace program
