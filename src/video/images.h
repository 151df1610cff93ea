#pragma once
// Sprite (.BSG) and picture (.FSI) files, the sprite store, the block frame,
// the main screen and the preview slideshow.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "video/screen.h"

namespace zax {

constexpr int imageHeaderSize = 7;
constexpr std::uint8_t imageMarker = 0xFD;
constexpr std::uint16_t frameBufferSegment = 0xA000;

struct SpriteStore {
    std::array<Sprite, 14> blockSprites;  // 1..13 used
    std::array<Sprite, 3> paddle1Sprites; // by size 0, 10, 20
    std::array<Sprite, 3> paddle2Sprites;
    std::array<Sprite, 3> eraser;
    Sprite ballSprite;
    Sprite endPicture;
};
extern SpriteStore sprites;

// Slot capacities in bytes (header and pixels).
constexpr int blockSlotBytes = 404;
constexpr int paddleSlotBytes[3] = {204, 304, 404};
constexpr int ballSlotBytes = 86;
constexpr int endPictureSlotBytes = 10776;

// All slots empty (zero) at their capacities.
void createSpriteStore();
// Index 0, 1, 2 for size 0, 10, 20; -1 for any other size.
int sizeIndex(int size);

// Reads one image file into `slot`, or where its header points when slot is null.
void loadImageFile(const std::string& name, Sprite* slot);
void showPicture(const std::string& name);
// Every sprite file the game loads, with its slot, in loading order.
struct SpriteFile {
    std::string name;
    Sprite* slot;
};
std::vector<SpriteFile> spriteFiles();
void loadSprites();
void drawBlockFrame();
void showMainScreen();
void runPreviewSlideshow();

// The bytes of an image file: header and data.
std::vector<std::uint8_t> encodeImageFile(std::uint16_t segment, std::uint16_t offset,
                                          const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> encodeSpriteFile(const Sprite& sprite);
std::vector<std::uint8_t> encodePictureFile(const std::array<std::uint8_t, 64000>& frame);

} // namespace zax
