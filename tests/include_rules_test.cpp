// Which folder may include which, in one table. The engine's folders are in
// one order, each including only those before it: base, video, sound, play,
// front, core (the flow in core runs the front end's screens; nothing in
// front calls core). Network play knows only itself. The hosts use the
// engine; only the window host, the program's entry that picks a host and
// the editor's window use SDL. Tools use the engine and the hosts, never
// another tool's folder but the level library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"

namespace include_rules_test {

namespace fs = std::filesystem;

struct Rule {
    const char* path; // a folder or file under the root; the longest match rules
    std::vector<std::string> may;
    bool sdl = false;
};

const std::vector<std::string> engine = {"base", "video", "sound", "play", "front", "core"};

std::vector<std::string> engineUpTo(const std::string& layer, std::vector<std::string> more = {}) {
    auto end = std::find(engine.begin(), engine.end(), layer) + 1;
    std::vector<std::string> may(engine.begin(), end);
    may.insert(may.end(), more.begin(), more.end());
    return may;
}

const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {"src/base", engineUpTo("base")},
        {"src/video", engineUpTo("video")},
        {"src/sound", engineUpTo("sound")},
        {"src/play", engineUpTo("play")},
        {"src/front", engineUpTo("front")},
        {"src/core", engineUpTo("core")},
        {"src/net", {"net"}},
        {"src/host", engineUpTo("core", {"net", "host"})},
        {"src/host/web", engineUpTo("core", {"net", "host", "host/web"})},
        {"src/host/sdl", engineUpTo("core", {"net", "host", "host/sdl"}), true},
        {"src/host/main.cpp", engineUpTo("core", {"net", "host", "host/sdl"}), true},
        {"tools", engineUpTo("core", {"net", "host", "levellib"})},
        {"tools/edit", engineUpTo("core", {"net", "host", "levellib", "host/sdl"}), true},
        {"fuzz", engineUpTo("core", {"net", "host", "levellib"})},
        {"bench", engineUpTo("core", {"net", "host", "levellib"})},
    };
    return table;
}

const Rule* ruleFor(const std::string& file) {
    const Rule* best = nullptr;
    for (const Rule& r : rules()) {
        std::string p = r.path;
        bool under = file == p || file.rfind(p + "/", 0) == 0;
        if (under && (!best || p.size() > std::string(best->path).size())) best = &r;
    }
    return best;
}

// What an include names: "host/sdl" or "host/web" for the hosts' folders,
// else the first folder; "" for a file beside the includer.
std::string groupOf(const std::string& target) {
    for (const char* host : {"host/sdl/", "host/web/"})
        if (target.rfind(host, 0) == 0) return std::string(host, std::strlen(host) - 1);
    std::size_t slash = target.find('/');
    return slash == std::string::npos ? "" : target.substr(0, slash);
}

bool isSdl(const std::string& target) {
    static const std::regex sdl(R"(^SDL2?(/|_|\.h$))");
    return std::regex_search(target, sdl);
}

// Every include under `root` that its folder's rule does not allow, as
// "file:line: include", and every file that no rule covers.
std::vector<std::string> brokenRules(const fs::path& root, int* scanned = nullptr) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> found;
    for (const char* top : {"src", "tools", "fuzz", "bench"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::string file = entry.path().lexically_relative(root).generic_string();
            if (scanned) ++*scanned;
            const Rule* rule = ruleFor(file);
            if (!rule) {
                found.push_back(file + ": in no rule");
                continue;
            }
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            for (int n = 1; std::getline(in, line); ++n) {
                if (!std::regex_search(line, m, include)) continue;
                std::string target = m[2];
                bool ok = true;
                if (isSdl(target)) {
                    ok = rule->sdl;
                } else if (m[1] == "\"") {
                    std::string group = groupOf(target);
                    ok = group.empty() ||
                         std::find(rule->may.begin(), rule->may.end(), group) != rule->may.end();
                    // A tool's own folder, named from the tools' root.
                    if (!ok && file.rfind("tools/" + group + "/", 0) == 0) ok = true;
                }
                if (!ok) found.push_back(file + ":" + std::to_string(n) + ": " + line);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(IncludeRules, EveryIncludeIsOneItsFolderMayMake) {
    const fs::path root = ZAX_SOURCE_DIR;
    int scanned = 0;
    std::vector<std::string> broken = brokenRules(root, &scanned);
    std::string list;
    for (const auto& b : broken)
        list += b + "\n";
    EXPECT_TRUE(broken.empty()) << list;
    EXPECT_GT(scanned, 150); // the scan saw the code
}

// The scan itself, on small trees: it must see what it is there to catch.
TEST(IncludeRules, TheScanFindsWhatBreaksTheRules) {
    struct Case {
        const char* file;
        const char* text;
        int broken;
    } cases[] = {
        {"src/video/screen.cpp", "#include \"base/files.h\"\n", 0},
        {"src/video/screen.cpp", "#include \"core/flow.h\"\n", 1},
        {"src/base/files.cpp", "  #  include \"video/screen.h\"\n", 1},
        {"src/play/level.cpp", "#include <vector>\n#include \"sound/sound.h\"\n", 0},
        {"src/sound/sound.cpp", "#include \"play/level.h\"\n", 1},
        {"src/core/flow.cpp", "#include \"front/menu.h\"\n", 0},
        {"src/front/menu.cpp", "#include \"core/flow.h\"\n", 1},
        {"src/front/menu.cpp", "#include \"menu_lines.h\"\n", 0},
        {"src/core/ball.cpp", "#include \"net/link.h\"\n", 1},
        {"src/net/link.cpp", "#include \"base/keyboard.h\"\n", 1},
        {"src/host/main.cpp", "#include \"front/menu.h\"\n#include \"host/sdl/sdl_host.h\"\n", 0},
        {"src/host/headless.cpp", "#include \"host/sdl/sdl_video.h\"\n", 1},
        {"src/host/sdl/sdl_video.cpp", "#include <SDL.h>\n#include \"net/link.h\"\n", 0},
        {"src/host/demo.cpp",
         "#include <SDL.h>\n  #  include \"SDL2/SDL_audio.h\"\n#include <SDL_events.h>\n"
         "// #include <SDL.h> in a comment is not an include\n",
         3},
        {"src/host/web/web_host.cpp", "#include <SDL.h>\n", 1},
        {"src/video/screen.h", "#include <SDL2/SDL.h>\n", 1},
        {"src/extra/thing.cpp", "#include \"base/files.h\"\n", 1},
        {"tools/level/main.cpp", "#include \"levellib/check.h\"\n#include \"host/demo.h\"\n", 0},
        {"tools/level/main.cpp", "#include \"edit/model.h\"\n", 1},
        {"tools/edit/window.cpp", "#include <SDL.h>\n#include \"edit/model.h\"\n", 0},
        {"tools/setup/main.cpp", "#include <SDL.h>\n", 1},
        {"fuzz/demo_fuzz.cpp", "#include \"host/sdl/sdl_keymap.h\"\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.text);
        fixture::TempDir dir;
        fs::create_directories((dir.path / c.file).parent_path());
        dir.write(c.file, c.text);
        EXPECT_EQ(static_cast<int>(brokenRules(dir.path).size()), c.broken);
    }
}

} // namespace include_rules_test
