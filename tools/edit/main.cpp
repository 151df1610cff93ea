// zaxball-edit: the level editor.
//
//   zaxball-edit [--dir DIR] [--scale N] [--fullscreen] [--no-aspect]
//                [--game EXE] [--shot PNG] NAME | FILE.zxb [--name NAME]
//
// NAME is a level among the game's files (new when there is none); FILE.zxb
// a level file anywhere. Either is saved under its own name or --name where
// the game writes its files (--dir DIR, else the player's data directory of
// an installed game, or the build's game directory), which is where the
// game's menu (option 3) looks first. --shot draws the editor as it opens,
// once the check is done, into a PNG and exits without a window.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"
#include "core/flow.h"
#include "host/render.h"
#include "host/user_dirs.h"
#include "level_file.h"
#include "levellib/arena.h"
#include "session.h"
#include "window.h"

namespace {

namespace fs = std::filesystem;
using namespace zax;
using namespace zax::edit;

struct Options {
    std::optional<fs::path> dir;
    std::string level;
    std::string name;
    std::string shot;
    fs::path game;
    WindowOptions window;
};

int usage(const char* why) {
    if (why) std::fprintf(stderr, "zaxball-edit: %s\n", why);
    std::fprintf(stderr,
                 "usage: zaxball-edit [--dir DIR] [--scale N] [--fullscreen] [--no-aspect]\n"
                 "                    [--game EXE] [--shot PNG] NAME | FILE.zxb [--name "
                 "NAME]\n");
    return 2;
}

std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        try {
            if (a == "--dir" && hasValue)
                o.dir = args[++i];
            else if (a == "--name" && hasValue)
                o.name = args[++i];
            else if (a == "--shot" && hasValue)
                o.shot = args[++i];
            else if (a == "--game" && hasValue)
                o.game = args[++i];
            else if (a == "--scale" && hasValue)
                o.window.scale = std::stoi(args[++i]);
            else if (a == "--fullscreen")
                o.window.fullscreen = true;
            else if (a == "--no-aspect")
                o.window.aspect = false;
            else if (a.rfind("--", 0) == 0 || !o.level.empty())
                return std::nullopt;
            else
                o.level = a;
        } catch (const std::logic_error&) {
            return std::nullopt;
        }
    }
    if (o.level.empty()) return std::nullopt;
    if (o.window.scale < 0 || o.window.scale > 16) {
        error = "--scale needs a whole number from 1 to 16";
        return std::nullopt;
    }
    return o;
}

// The game's files as the game finds them, from where this program is.
std::optional<GamePlaces> locate(const Options& o) {
    std::optional<std::string> dir;
    if (o.dir) dir = o.dir->string();
    GamePlaces places = locateGameFiles(dir, currentExecutable(), currentEnvironment());
    if (!places.error.empty()) {
        std::fprintf(stderr, "zaxball-edit: %s\n", places.error.c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "%s", prepareUserFiles(places).c_str());
    return places;
}

// The first directory the game reads that holds its sprites.
fs::path spriteDir(const FileLocations& files) {
    for (const fs::path& dir : files.readDirs) {
        std::error_code ec;
        if (fs::exists(dir / "BLOCK1.BSG", ec)) return dir;
    }
    return files.readDirs.empty() ? fs::path(".") : files.readDirs.back();
}

fs::path defaultGame() {
    fs::path self = currentExecutable();
    return self.empty() ? fs::path("zaxball") : self.parent_path() / "zaxball";
}

int writeShot(Session& s, const Options& o) {
    while (checkRunning(s.check)) {
        tick(s, 0);
        ::usleep(1000);
    }
    std::string error;
    if (!writePng(o.shot, windowPicture(drawEditor(s.editor, s.view), 2, o.window.aspect), error)) {
        std::fprintf(stderr, "zaxball-edit: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) return usage(error.empty() ? nullptr : error.c_str());
    Options& o = *options;
    bool isFile = fs::path(o.level).extension() == ".zxb" || o.level.find('/') != std::string::npos;
    std::string name = !o.name.empty() ? o.name : fs::path(o.level).stem().string();
    if (!isMenuName(name))
        return usage(("'" + name +
                      "' cannot be typed in the game's menu: a level's name is 1 to "
                      "8 letters and digits (choose one with --name)")
                         .c_str());
    auto places = locate(o);
    if (!places) return 2;
    try {
        resetGame();
        leveltool::loadGameSprites(spriteDir(places->files));
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zaxball-edit: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "%s", useGamePlaces(*places).c_str());
    fs::path target = gameFilePath(name + ".zxb");
    fs::path source = target;
    if (isFile)
        source = o.level;
    else if (auto found = findGameFile(name + ".zxb"))
        source = *found; // a shipped level, saved as the player's own
    Session session;
    if (!openSession(session, source, target, error)) {
        std::fprintf(stderr, "zaxball-edit: %s\n", error.c_str());
        return 1;
    }
    if (!o.shot.empty()) {
        int status = writeShot(session, o);
        closeSession(session);
        return status;
    }
    o.window.gameDir = o.dir ? *o.dir : fs::path();
    o.window.playDir = gameDirectory();
    o.window.gameExe = o.game.empty() ? defaultGame() : o.game;
    int status = runEditorWindow(session, o.window);
    closeSession(session);
    return status;
}
