/*
 * Moves images between files, sprite slots and the frame buffer. An image file is a marker byte,
 * three little-endian words (segment, offset, data length) and the data; loadImageFile checks the
 * header, then hands the data to a slot or to the screen address the header gives.
 * createSpriteStore has to run before loadSprites, because a slot's size is the limit a file is
 * checked against. loadSprites also needs graphics mode, since it captures the erasers from the
 * screen. The encode functions build the same file layout in memory.
 */
#include "video/images.h"

#include <algorithm>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/keyboard.h"
#include "video/delay.h"
#include "video/palette.h"

namespace zax {

SpriteStore sprites;

namespace {

Sprite emptySlot(int bytes) {
    Sprite s;
    s.bytes.assign(bytes, 0);
    return s;
}

// Low byte first: bytes 0x40 0x01 give 0x0140, or 320. The caller makes sure that at + 1 lies
// inside the data.
std::uint16_t word(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

void loadIntoSlot(const std::vector<std::uint8_t>& file, std::size_t length, Sprite& slot) {
    // A file larger than its slot would overwrite what lies beyond it.
    if (length > slot.bytes.size()) {
        raiseError(errorCode::imageTooShort);
        return;
    }
    // The subtraction is unsigned, so it relies on loadImageFile having turned away files shorter
    // than the header.
    std::size_t available = std::min(length, file.size() - imageHeaderSize);
    // Cleared first, so that a short file leaves zeros rather than the end of the slot's earlier
    // image.
    std::fill(slot.bytes.begin(), slot.bytes.end(), 0);
    std::copy_n(file.begin() + imageHeaderSize, available, slot.bytes.begin());
    // Only the file's length counts: a sprite whose own size needs more
    // pixels than the file holds draws the slot's zeros past them.
    if (available < length) raiseError(errorCode::imageTooShort);
}

// Copies the data to the address in the header, taken relative to the start of the frame buffer:
// segment 0xA000 with offset 320 gives start 320, and segment 0xA014 with offset 0 gives the same.
// A start before the buffer is negative, and its bytes are skipped until the address reaches 0.
void loadIntoFrameBuffer(const std::vector<std::uint8_t>& file, std::uint16_t segment,
                         std::uint16_t offset, std::size_t length) {
    // The destination as a linear address; only the part inside the frame
    // buffer is written.
    long start =
        static_cast<long>(segment) * 16 + offset - static_cast<long>(frameBufferSegment) * 16;
    std::size_t available = std::min(length, file.size() - imageHeaderSize);
    for (std::size_t i = 0; i < available; ++i) {
        long at = start + static_cast<long>(i);
        if (at >= 0 && at < static_cast<long>(screen.frameBuffer.size()))
            screen.frameBuffer[at] = file[imageHeaderSize + i];
    }
    if (available > 0)
        markRowsDrawn(static_cast<int>(start / screenWidth),
                      static_cast<int>((start + static_cast<long>(available) - 1) / screenWidth));
    // Raised after the copy, so the part of the picture that the file does hold is already in the
    // frame buffer.
    if (available < length) raiseError(errorCode::imageTooShort);
}

} // namespace

void createSpriteStore() {
    for (auto& s : sprites.blockSprites)
        s = emptySlot(blockSlotBytes);
    // Each capacity is a 4-byte sprite header plus the pixels: 204 is 4 + 20 x 10, and the next
    // two sizes are 10 pixels wider each.
    for (int i = 0; i < 3; ++i) {
        sprites.paddle1Sprites[i] = emptySlot(paddleSlotBytes[i]);
        sprites.paddle2Sprites[i] = emptySlot(paddleSlotBytes[i]);
        sprites.eraser[i] = emptySlot(paddleSlotBytes[i]);
    }
    sprites.ballSprite = emptySlot(ballSlotBytes);
    sprites.endPicture = emptySlot(endPictureSlotBytes);
}

int sizeIndex(int size) {
    switch (size) {
    case 0: return 0;
    case 10: return 1;
    case 20: return 2;
    default: return -1;
    }
}

void loadImageFile(const std::string& name, Sprite* slot) {
    auto file = readWholeFile(name);
    if (!file) {
        raiseError(errorCode::fileNotFound);
        return;
    }
    if (file->size() < imageHeaderSize) {
        raiseError(errorCode::imageTooShort);
        return;
    }
    std::size_t length = word(*file, 5);
    if (slot)
        loadIntoSlot(*file, length, *slot);
    else
        loadIntoFrameBuffer(*file, word(*file, 1), word(*file, 3), length);
}

void showPicture(const std::string& name) {
    loadImageFile(name, nullptr);
}

// The slot pointers lead into the global store, whose arrays have a fixed size, so they stay valid
// when a slot's contents are replaced. The names run from PADDLE1A.BSG to ENDPIC.BSG, with no file
// for block slot 0.
std::vector<SpriteFile> spriteFiles() {
    std::vector<SpriteFile> files;
    const char* paddleLetters = "ABC";
    for (int i = 0; i < 3; ++i)
        files.push_back(
            {std::string("PADDLE1") + paddleLetters[i] + ".BSG", &sprites.paddle1Sprites[i]});
    for (int i = 0; i < 3; ++i)
        files.push_back(
            {std::string("PADDLE2") + paddleLetters[i] + ".BSG", &sprites.paddle2Sprites[i]});
    files.push_back({"BALL.BSG", &sprites.ballSprite});
    for (int n = 1; n <= 13; ++n)
        files.push_back({"BLOCK" + std::to_string(n) + ".BSG", &sprites.blockSprites[n]});
    files.push_back({"ENDPIC.BSG", &sprites.endPicture});
    return files;
}

void loadSprites() {
    for (const auto& file : spriteFiles())
        loadImageFile(file.name, file.slot);
    // The erasers are copies of the screen's top left corner as it looks at this moment, so the
    // wanted background must already be there. Corners are inclusive: 0..19 by 0..9 is 20 x 10
    // pixels, the size of the smallest paddle slot.
    sprites.eraser[0] = captureSprite(0, 0, 19, 9);
    sprites.eraser[1] = captureSprite(0, 0, 29, 9);
    sprites.eraser[2] = captureSprite(0, 0, 39, 9);
    setGlowStartValues();
    setMatchStartValues();
}

void drawBlockFrame() {
    const Sprite& block = sprites.blockSprites[2];
    for (int y = 0; y <= 180; y += 20) {
        putSprite(0, y, block);
        putSprite(300, y, block);
    }
    // Starts at 20 and stops at 280 because the side columns have already filled the four corners.
    for (int x = 20; x <= 280; x += 20) {
        putSprite(x, 0, block);
        putSprite(x, 180, block);
    }
}

void showMainScreen() {
    showPicture("ZAXBALL.FSI");
    drawBlockFrame();
}

void runPreviewSlideshow() {
    // Set before the first fade-out, which saves the palette as it finds it; fadeInAll later
    // climbs to that saved copy.
    setPaletteColour(250, 50, 0, 0);
    setPaletteColour(249, 40, 0, 0);
    setPaletteColour(248, 30, 0, 0);
    for (int i = 0; i <= 6; ++i) {
        fadeOutAll();
        showPicture("PREVIEW" + std::to_string(i) + ".FSI");
        if (i == 3) {
            setPaletteColour(250, 0, 0, 10);
            setPaletteColour(249, 0, 0, 40);
            setPaletteColour(248, 0, 0, 30);
        }
        fadeInAll();
        // delayUnits does not look at the keyboard, so a key pressed during one of the first six
        // pauses takes effect when the pause ends. The pause length comes from
        // delayTimer.delayUnit; while that is still 0, delayCycles gives a single timer cycle.
        if (i < 6)
            delayUnits(3.0f);
        else
            sleepOrKey(30.0);
        if (!readKey().empty()) return;
    }
}

// The length field is one 16-bit word, so the data may be at most 65,535 bytes. A full frame of
// 64,000 is 0xFA00, stored as 0x00 then 0xFA.
std::vector<std::uint8_t> encodeImageFile(std::uint16_t segment, std::uint16_t offset,
                                          const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(imageHeaderSize + data.size());
    auto length = static_cast<std::uint16_t>(data.size());
    out[0] = imageMarker;
    out[1] = segment & 255;
    out[2] = segment >> 8;
    out[3] = offset & 255;
    out[4] = offset >> 8;
    out[5] = length & 255;
    out[6] = length >> 8;
    std::copy(data.begin(), data.end(), out.begin() + imageHeaderSize);
    return out;
}

std::vector<std::uint8_t> encodeSpriteFile(const Sprite& sprite) {
    // Writes the header and the pixels it claims, not the slot's unused tail: a 20 x 10 sprite in
    // a 404-byte slot gives 204 bytes. The minimum below keeps a larger claim within the slot.
    std::size_t used = 4 + static_cast<std::size_t>(sprite.width()) * sprite.height();
    std::vector<std::uint8_t> data(sprite.bytes.begin(),
                                   sprite.bytes.begin() + std::min(used, sprite.bytes.size()));
    return encodeImageFile(frameBufferSegment, 0, data);
}

std::vector<std::uint8_t> encodePictureFile(const std::array<std::uint8_t, 64000>& frame) {
    return encodeImageFile(frameBufferSegment, 0,
                           std::vector<std::uint8_t>(frame.begin(), frame.end()));
}

} // namespace zax
