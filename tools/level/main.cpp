// zaxball-level: checks level files for traps and draws them.
//
//   zaxball-level check [--dir DIR] [--limit FRAMES] FILE...
//   zaxball-level render [--dir DIR] [--columns N] [--full] FILE... --out PNG
//
// --dir names the game directory whose sprites draw the levels; by default the
// level file's own directory when it holds them, else the build's game
// directory. Exit status: 0 all passed, 1 a level failed, 2 wrong use.
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arena.h"
#include "base/files.h"
#include "check.h"
#include "core/flow.h"
#include "render.h"

namespace {

namespace fs = std::filesystem;
using namespace zax;
using namespace zax::leveltool;

struct Options {
    std::string command;
    std::vector<fs::path> files;
    std::optional<fs::path> dir;
    std::optional<fs::path> out;
    int limit = 0; // 0: no limit on the longest path
    int columns = 5;
    bool fullSize = false;
};

int usage() {
    std::fprintf(stderr, "usage: zaxball-level check [--dir DIR] [--limit FRAMES] FILE...\n"
                         "       zaxball-level render [--dir DIR] [--columns N] [--full] FILE... "
                         "--out PNG\n");
    return 2;
}

std::optional<Options> parse(const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "check" && args[0] != "render")) return std::nullopt;
    Options o;
    o.command = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        try {
            if (a == "--dir" && hasValue)
                o.dir = args[++i];
            else if (a == "--out" && hasValue && o.command == "render")
                o.out = args[++i];
            else if (a == "--limit" && hasValue && o.command == "check")
                o.limit = std::stoi(args[++i]);
            else if (a == "--columns" && hasValue && o.command == "render")
                o.columns = std::stoi(args[++i]);
            else if (a == "--full" && o.command == "render")
                o.fullSize = true;
            else if (a.rfind("--", 0) == 0)
                return std::nullopt;
            else
                o.files.push_back(a);
        } catch (const std::logic_error&) {
            return std::nullopt;
        }
    }
    if (o.files.empty() || o.limit < 0 || o.columns < 1) return std::nullopt;
    if (o.command == "render" && !o.out) return std::nullopt;
    return o;
}

fs::path spriteDirFor(const Options& o) {
    if (o.dir) return *o.dir;
    fs::path own = o.files[0].parent_path().empty() ? fs::path(".") : o.files[0].parent_path();
    setGameDirectory(own);
    if (findGameFile("BLOCK1.BSG")) return own;
    return ZAX_DEFAULT_GAME_DIR;
}

bool checkOne(const fs::path& file, int limit, int& longest, std::string& longestName) {
    std::string name = file.filename().string();
    readLevelFile(file);
    drawLevelArena(levelNumberOf(file));
    CheckResult r = checkArena();
    bool ok = r.passed() && (limit == 0 || r.longestFrames <= limit);
    if (r.serveBlocked)
        std::printf("%s: FAIL: blocks overlap the serve square (154,94)-(163,103): %s\n",
                    name.c_str(), r.serveDetail.c_str());
    if (r.trapped)
        std::printf(
            "%s: FAIL: trap: from %s the ball never reaches a paddle row; it loops every %d "
            "frames through %s (%d of %d entry states trapped)\n",
            name.c_str(), describe(r.trapEntry).c_str(), r.trapLoopFrames,
            describe(r.trapLoop).c_str(), r.trappedEntries, r.entryStates);
    if (limit != 0 && r.longestFrames > limit)
        std::printf("%s: FAIL: the longest path, %d frames from %s, is over the limit of %d\n",
                    name.c_str(), r.longestFrames, describe(r.longestFrom).c_str(), limit);
    if (ok)
        std::printf("%s: ok: longest path %d frames from %s; %d entry states, %d nibbling\n",
                    name.c_str(), r.longestFrames, describe(r.longestFrom).c_str(), r.entryStates,
                    r.nibblingEntries);
    if (r.longestFrames > longest) {
        longest = r.longestFrames;
        longestName = name;
    }
    return ok;
}

int runCheck(const Options& o) {
    auto start = std::chrono::steady_clock::now();
    loadGameSprites(spriteDirFor(o));
    int passed = 0, failed = 0, longest = 0;
    std::string longestName;
    for (const auto& file : o.files) {
        try {
            (checkOne(file, o.limit, longest, longestName) ? passed : failed)++;
        } catch (const std::runtime_error& e) {
            std::printf("%s: FAIL: %s\n", file.filename().string().c_str(), e.what());
            ++failed;
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d passed, %d failed; longest path %d frames (%s); %.2f s\n", passed, failed,
                longest, longestName.c_str(), seconds);
    return failed == 0 ? 0 : 1;
}

int runRender(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    std::vector<SheetEntry> entries;
    for (const auto& file : o.files) {
        readLevelFile(file);
        entries.push_back({file.stem().string(), levelPicture(levelNumberOf(file))});
    }
    RgbImage image =
        entries.size() == 1 ? entries[0].picture : levelSheet(entries, o.columns, o.fullSize);
    std::string error;
    if (!writePng(o.out->string(), image, error)) throw std::runtime_error(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) return usage();
    try {
        resetGame();
        return options->command == "check" ? runCheck(*options) : runRender(*options);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zaxball-level: %s\n", e.what());
        return 1;
    }
}
