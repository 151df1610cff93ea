#pragma once
// Running the content tools of the build from the tests.
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace content {

struct ToolRun {
    int status = -1;
    std::string output; // standard output and standard error
};

inline ToolRun runTool(const std::string& tool, const std::string& args) {
    std::string command = std::string(ZAX_BINARY_DIR) + "/" + tool + " " + args + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

} // namespace content
