#pragma once
// The game's artwork, painted by code: sprites and full-screen pictures.
//
// The ten effect colours (1, 2, 14, 32, 44, 49, 64, 113, 185, 201) act
// wherever the ball touches them, so each appears only on the block type that
// is meant to carry it; colours 252-254 glow during play.
#include <array>
#include <cstdint>
#include <filesystem>

#include "video/screen.h"

namespace zax::art {

constexpr std::array<int, 10> effectColours = {1, 2, 14, 32, 44, 49, 64, 113, 185, 201};
// The effect colour a block type carries, or 0 for a plain block.
constexpr int effectColourOfBlock(int type) {
    switch (type) {
    case 1: return 201;
    case 3: return 49;
    case 4: return 32;
    case 5: return 1;
    case 6: return 2;
    case 7: return 44;
    case 8: return 14;
    case 9: return 113;
    case 10: return 185;
    case 12: return 64;
    default: return 0;
    }
}

Sprite makeBlockSprite(int type);                   // 1..13, 20 x 20
Sprite makePaddleSprite(int player, int sizeIndex); // player 1 or 2; 20, 30, 40 x 10
Sprite makeBallSprite();                            // 9 x 9
Sprite makeEndPicture();                            // 134 x 80

// Full-screen pictures, painted on the screen. The sprite store must hold the
// game's sprites for the pictures that show blocks, paddles and the ball.
void paintTitlePicture();
void paintMainPicture();
// A preview of the campaign: one of its levels from `levelsDir`, as in play.
void paintPreviewPicture(int index, const std::filesystem::path& levelsDir);
constexpr int previewCount = 7;

} // namespace zax::art
