// zaxball-assets: makes the game's sprites and pictures, and the player's
// files where they are missing.
//
//   zaxball-assets --out DIR --levels DIR   sprites, pictures (the previews show
//                                            the campaign levels in --levels),
//                                            then the player's files where missing
//   zaxball-assets --player-files DIR       only the player's files, where missing
//   zaxball-assets --icons DIR              the desktop icons, zaxball-N.png
//
// The output is the same, byte for byte, on every run.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "art.h"
#include "base/game_state.h"
#include "base/host.h"
#include "core/flow.h"
#include "icons.h"
#include "player_files.h"
#include "video/images.h"

namespace {

namespace fs = std::filesystem;
using namespace zax;

// Nothing here waits for a key: should the engine ever ask for one (a missing
// or short file on its error screens), the tool stops with a message instead.
struct NoKeysHost final : Host {
    double now() override { return 0; }
    void sleepUntil(double) override {}
    void idle() override { throw std::runtime_error("a file is missing or short"); }
    void present() override {}
    void portWrite(std::uint16_t, std::uint8_t) override {}
};

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Makes every sprite into the sprite store, for the pictures and the icons.
void makeSpriteStore() {
    createSpriteStore();
    for (int i = 0; i < 3; ++i) {
        sprites.paddle1Sprites[i] = art::makePaddleSprite(1, i);
        sprites.paddle2Sprites[i] = art::makePaddleSprite(2, i);
    }
    sprites.ballSprite = art::makeBallSprite();
    for (int n = 1; n <= 13; ++n)
        sprites.blockSprites[n] = art::makeBlockSprite(n);
    sprites.endPicture = art::makeEndPicture();
}

// Makes every sprite, keeps it in the sprite store, writes its file.
void makeSprites(const fs::path& out) {
    makeSpriteStore();
    const char* letters = "ABC";
    for (int i = 0; i < 3; ++i) {
        writeBytes(out / (std::string("PADDLE1") + letters[i] + ".BSG"),
                   encodeSpriteFile(sprites.paddle1Sprites[i]));
        writeBytes(out / (std::string("PADDLE2") + letters[i] + ".BSG"),
                   encodeSpriteFile(sprites.paddle2Sprites[i]));
    }
    writeBytes(out / "BALL.BSG", encodeSpriteFile(sprites.ballSprite));
    for (int n = 1; n <= 13; ++n)
        writeBytes(out / ("BLOCK" + std::to_string(n) + ".BSG"),
                   encodeSpriteFile(sprites.blockSprites[n]));
    writeBytes(out / "ENDPIC.BSG", encodeSpriteFile(sprites.endPicture));
}

void savePicture(const fs::path& file) {
    writeBytes(file, encodePictureFile(screen.frameBuffer));
}

void makePictures(const fs::path& out, const fs::path& levels) {
    art::paintTitlePicture();
    savePicture(out / "RETRO.FSI");
    art::paintMainPicture();
    savePicture(out / "ZAXBALL.FSI");
    for (int i = 0; i < art::previewCount; ++i) {
        art::paintPreviewPicture(i, levels);
        savePicture(out / ("PREVIEW" + std::to_string(i) + ".FSI"));
    }
}

int usage() {
    std::fprintf(stderr, "usage: zaxball-assets --out DIR --levels DIR\n"
                         "       zaxball-assets --player-files DIR\n"
                         "       zaxball-assets --icons DIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    NoKeysHost host;
    try {
        resetGame();
        setHost(&host);
        program.startupStage = StartupStage::started;
        if (args.size() == 2 && args[0] == "--player-files") {
            art::writeMissingPlayerFiles(args[1]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "--icons") {
            fs::create_directories(args[1]);
            makeSpriteStore();
            art::writeIcons(args[1]);
            return 0;
        }
        if (args.size() != 4 || args[0] != "--out" || args[2] != "--levels") return usage();
        fs::path out = args[1];
        fs::create_directories(out);
        makeSprites(out);
        makePictures(out, args[3]);
        art::writeMissingPlayerFiles(out);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zaxball-assets: %s\n", e.what());
        return 1;
    }
}
