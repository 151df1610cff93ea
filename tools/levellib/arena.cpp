/*
 * Loads a game directory's sprites and a level file through the game's own routines, then draws
 * the arena, reporting failures as std::runtime_error. The loading and drawing functions share the
 * engine's global state and first put it in order with prepareEngine. Drawing uses whatever
 * sprites and level that state holds, so both must be loaded before it.
 */
#include "arena.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/host.h"
#include "core/engine_state.h"
#include "play/level.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax::leveltool {

namespace {

namespace fs = std::filesystem;

// The engine's error screens wait for a key; here none ever comes, so a wait
// ends the operation with an exception instead of hanging.
struct NoKeysHost final : Host {
    double now() override { return 0; }
    void sleepUntil(double) override {}
    void idle() override { throw std::runtime_error("error screen"); }
    void present() override {}
    void portWrite(std::uint16_t, std::uint8_t) override {}
};
// setHost gets this object's address, so it must outlive every engine call; a local would leave a
// dangling pointer.
NoKeysHost noKeys;

// Works byte by byte; the unsigned char parameter matters because std::tolower is undefined for
// negative char values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

void prepareEngine() {
    setHost(&noKeys);
    program.startupStage = StartupStage::started;
    settings.soundOn = 0;
    if (screen.mode != ScreenMode::graphics) setGraphicsMode();
}

} // namespace

void loadGameSprites(const fs::path& dir) {
    prepareEngine();
    setGameDirectory(dir);
    createSpriteStore();
    auto files = spriteFiles();
    for (const auto& file : files)
        if (!findGameFile(file.name))
            throw std::runtime_error("no " + file.name + " in " + dir.string());
    try {
        for (const auto& file : files)
            loadImageFile(file.name, file.slot);
    } catch (const std::runtime_error&) {
        setGraphicsMode();
        throw std::runtime_error("a sprite file in " + dir.string() + " is damaged");
    }
    // The erasers, as the game takes them: from the corner of the title
    // picture. Without them a moving paddle leaves its pixels behind, and the
    // ball bounces off a trail where the real paddle has been.
    EngineState before = saveEngineState();
    clearScreen();
    // If the picture is absent or fails to load, the erasers are taken from the cleared screen.
    if (findGameFile("RETRO.FSI")) {
        try {
            showPicture("RETRO.FSI");
        } catch (const std::runtime_error&) {
            clearScreen();
        }
    }
    Sprite erasers[3] = {captureSprite(0, 0, 19, 9), captureSprite(0, 0, 29, 9),
                         captureSprite(0, 0, 39, 9)};
    // The captures wait in locals and enter the sprite store only after this restore, so it cannot
    // undo them.
    restoreEngineState(before);
    for (int i = 0; i < 3; ++i)
        sprites.eraser[i] = erasers[i];
}

void readLevelFile(const fs::path& file) {
    prepareEngine();
    if (lower(file.extension().string()) != ".zxb")
        throw std::runtime_error(file.string() + ": a level file's name ends in .zxb");
    // A bare "level3.zxb" has an empty parent path, which stands for the current directory.
    fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    setGameDirectory(dir);
    game.levelName = file.stem().string();
    if (!findGameFile(file.filename().string())) {
        std::string kind = fileKind(file);
        throw std::runtime_error(
            file.string() + ": " +
            (kind.empty() ? "no such file" : "it is " + kind + ", not a level file"));
    }
    try {
        loadLevel();
    } catch (const std::runtime_error&) {
        setGraphicsMode();
        throw std::runtime_error(file.string() + ": ends before its 99 numbers");
    }
}

// Overwrites the campaign level, game mode, points and wins without putting them back; a caller
// that needs them saves the engine state first, as checkLevel does.
void drawLevelArena(int levelNumber) {
    prepareEngine();
    campaign.level = levelNumber;
    program.gameMode = GameMode::campaign;
    game.points1 = game.points2 = campaign.wins1 = campaign.wins2 = 0;
    drawArena();
}

int levelNumberOf(const fs::path& file) {
    std::string stem = lower(file.stem().string());
    if (stem.rfind("level", 0) != 0 || stem.size() == 5) return 1;
    std::string digits = stem.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 1;
    // Cutting to four digits keeps std::stoi from overflowing: "level12345" gives 1234, clamped to
    // 99, and "level0" gives 1.
    return std::clamp(std::stoi(digits.substr(0, 4)), 1, 99);
}

} // namespace zax::leveltool
