#include <stdexcept>
#include <string>

#include "art.h"
#include "base/files.h"
#include "base/game_state.h"
#include "core/ball.h"
#include "play/level.h"
#include "video/images.h"

namespace zax::art {

namespace {

// The campaign levels the slideshow shows, and how long the ball has been
// flying in each, in frames.
constexpr int previewLevels[previewCount] = {1, 6, 12, 19, 27, 36, 45};
constexpr int previewFrames[previewCount] = {40, 70, 25, 90, 55, 120, 75};
constexpr BallDir previewServes[previewCount] = {
    BallDir::northEast, BallDir::northWest, BallDir::northEast, BallDir::northWest,
    BallDir::northEast, BallDir::northWest, BallDir::northEast};

std::string caption(int level) {
    int area = (level - 1) / 15 + 1;
    return "AREA " + std::to_string(area) + "  *  LEVEL " + std::to_string(level);
}

} // namespace

void paintPreviewPicture(int index, const std::filesystem::path& levelsDir) {
    setGraphicsMode();
    int level = previewLevels[index];
    campaign.level = level;
    game.levelName = "level" + std::to_string(level);
    setGameDirectory(levelsDir);
    if (!findGameFile(game.levelName + ".zxb"))
        throw std::runtime_error("no " + game.levelName + ".zxb in " + levelsDir.string());
    loadLevel();
    drawArena();
    // The ball a little way into a rally; the paddles where they stood.
    settings.soundOn = 0;
    game.ballX = 154;
    game.ballY = 94;
    game.ballDir = previewServes[index];
    for (int f = 0; f < previewFrames[index] && game.ballY > 40 && game.ballY < 170; ++f)
        stepBall();
    putSprite(126 + 9 * index, 190, sprites.paddle1Sprites[0]);
    putSprite(170 - 7 * index, 20, sprites.paddle2Sprites[0]);
    // The caption takes the status line's place.
    setTextColour(15);
    setCursor(2, 2);
    writeText(std::string(38, ' '));
    std::string text = caption(level);
    setTextColour(43);
    setCursor(2, 1 + (40 - static_cast<int>(text.size())) / 2);
    writeText(text);
}

} // namespace zax::art
