// Sprite and picture files, the sprite store, erasers and the block frame.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/keyboard.h"
#include "engine_fixture.h"
#include "fixture.h"
#include "video/palette.h"
#include "video/retrace.h"

namespace images_test {

using zax::sprites;

class ImageTest : public fixture::ImageFileTest {
  protected:
    // The message is 65 characters long including its final blank; the rest of the row is left
    // out.
    std::string fatalLine() { return zax::screenTextRows()[0].substr(0, 65); }
};

TEST_F(ImageTest, SpriteLandsInItsSlotWhateverTheHeaderPointsAt) {
    auto pixels = std::vector<std::uint8_t>(400, 3);
    // The destination in the header is deliberately meaningless. A sprite goes to the slot it is
    // given, so the frame buffer has to stay empty.
    auto bytes = zax::encodeImageFile(0x1234, 0x5678, zax::makeSprite(20, 20, pixels).bytes);
    // 7 bytes of file header, 4 of sprite size and 400 pixels make 411. In the slot the pixels
    // start at byte 4, so byte 403 is the last one.
    EXPECT_EQ(bytes.size(), 411u);
    dir.write("BLOCK4.BSG", bytes);
    zax::loadImageFile("BLOCK4.BSG", &sprites.blockSprites[4]);
    EXPECT_EQ(sprites.blockSprites[4].width(), 20);
    EXPECT_EQ(sprites.blockSprites[4].height(), 20);
    EXPECT_EQ(sprites.blockSprites[4].bytes[403], 3);
    for (auto b : zax::screen.frameBuffer)
        ASSERT_EQ(b, 0);
}

TEST_F(ImageTest, PictureReplacesTheScreenButNotThePalette) {
    std::array<std::uint8_t, 64000> frame{};
    // 320 is no multiple of 251, so neighbouring rows differ and a picture shifted by a row would
    // be noticed.
    for (int i = 0; i < 64000; ++i)
        frame[i] = static_cast<std::uint8_t>(i % 251);
    dir.write("PIC.FSI", zax::encodePictureFile(frame));
    // An unusual colour, so that a palette reset by showPicture would show.
    zax::setPaletteColour(7, 1, 2, 3);
    auto palette = zax::screen.palette;
    zax::showPicture("PIC.FSI");
    EXPECT_EQ(zax::screen.frameBuffer, frame);
    EXPECT_EQ(zax::screen.palette, palette);
}

TEST_F(ImageTest, PictureDestinationIsLimitedToTheFrameBuffer) {
    // The address is segment * 16 + offset. 9FFF:0008 lies 8 bytes before A000:0000, so of 20
    // bytes the first 8 are lost and 12 land on pixels 0 to 11. In the first case 10 of 100 bytes
    // fit.
    struct Case {
        std::uint16_t segment, offset;
        int length;
        int firstPixel, lastPixel; // expected range written with colour 9
    } cases[] = {
        {0xA000, 63990, 100, 63990, 63999}, // runs past the end: cut
        {0x9FFF, 0x0008, 20, 0, 11},        // starts before the frame buffer
        {0xB000, 0, 100, -1, -1},           // wholly outside: nothing
        {0xA000, 100, 50, 100, 149},
    };
    for (const auto& c : cases) {
        // Clears what the case before has drawn.
        zax::fillRect(0, 0, 319, 199, 0);
        dir.write("P.FSI", zax::encodeImageFile(c.segment, c.offset,
                                                std::vector<std::uint8_t>(c.length, 9)));
        zax::showPicture("P.FSI");
        for (int i = 0; i < 64000; ++i) {
            bool inside = i >= c.firstPixel && i <= c.lastPixel;
            ASSERT_EQ(zax::screen.frameBuffer[i], inside ? 9 : 0) << "pixel " << i;
        }
    }
}

TEST_F(ImageTest, ShortOrOversizedFilesEndWithError54) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"header only part", {0xFD, 0, 0xA0, 0}},
        {"data shorter than length",
         zax::encodeImageFile(0xA000, 0, std::vector<std::uint8_t>(404, 1))},
        {"larger than its slot", zax::encodeSpriteFile(solid(21, 20, 1))},
    };
    // The header still promises 404 bytes, but the file now ends after 200.
    cases[1].bytes.resize(200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended on the error text and may have touched the slot, so each starts
        // with a new screen and a new store.
        zax::setGraphicsMode();
        zax::createSpriteStore();
        dir.write("BLOCK1.BSG", c.bytes);
        EXPECT_EQ(exitStatusOf([] { zax::loadImageFile("BLOCK1.BSG", &sprites.blockSprites[1]); }),
                  1);
        EXPECT_EQ(fatalLine(), "An unexpected program error has occured.  The error code was: 54 ");
        EXPECT_EQ(sprites.blockSprites[1].bytes.size(), 404u); // never grown past its slot
        host.keyWhenIdle = false;
    }
}

TEST_F(ImageTest, MissingSpriteShowsTheBoxAndLoadingGoesOn) {
    // The box waits for a key, and nobody presses one here; without this the load would not
    // return.
    host.keyWhenIdle = true;
    zax::loadImageFile("BALL.BSG", &sprites.ballSprite);
    EXPECT_EQ(zax::screenTextRows()[13].substr(3, 25), "That file does not exist!");
    for (auto b : sprites.ballSprite.bytes)
        EXPECT_EQ(b, 0);
}

TEST_F(ImageTest, LoadSpritesCapturesErasersFromTheTitle) {
    fixture::writeGameFiles(dir);
    std::array<std::uint8_t, 64000> title{};
    // The values run from 1 to 200 and are never 0, so an eraser left empty cannot pass.
    for (int i = 0; i < 64000; ++i)
        title[i] = static_cast<std::uint8_t>(1 + i % 200);
    dir.write("RETRO.FSI", zax::encodePictureFile(title));
    // The erasers are cut from the screen, so the title has to be showing before loadSprites is
    // called.
    zax::showPicture("RETRO.FSI");
    zax::game = {};
    zax::loadSprites();
    const int widths[3] = {20, 30, 40};
    // All three are cut from the top left corner and differ only in width. For the second, pixel
    // (2, 1) is byte 4 + 30 + 2 = 36 and must equal title[322].
    for (int i = 0; i < 3; ++i) {
        const auto& e = sprites.eraser[i];
        ASSERT_EQ(e.width(), widths[i]);
        ASSERT_EQ(e.height(), 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < widths[i]; ++x)
                EXPECT_EQ(e.bytes[4 + y * widths[i] + x], title[y * 320 + x]);
    }
    EXPECT_EQ(sprites.paddle1Sprites[2].width(), 40);
    EXPECT_EQ(sprites.blockSprites[13].height(), 20);
    EXPECT_EQ(zax::program.gameMode, zax::GameMode::twoPlayers);
    EXPECT_EQ(zax::glow.glowRed, 9);
    EXPECT_EQ(zax::game.paddle2Speed, 1);
}

TEST_F(ImageTest, BlockFrameCoversTheBorderOnly) {
    sprites.blockSprites[2] = solid(20, 20, 5);
    zax::fillRect(0, 0, 319, 199, 1);
    zax::drawBlockFrame();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The frame is one block of 20 pixels on each side, so the inside ends before 300 and
            // 180.
            bool border = x < 20 || x >= 300 || y < 20 || y >= 180;
            ASSERT_EQ(zax::getPixel(x, y), border ? 5 : 1) << x << "," << y;
        }
}

TEST_F(ImageTest, SlideshowEndsAfterThePauseInWhichAKeyWasPressed) {
    fixture::writeGameFiles(dir);
    // No key: seven pictures, the last wait is 30 seconds.
    double start = host.t;
    zax::runPreviewSlideshow();
    double total = host.t - start;
    // Each of the seven pictures takes two runs of 64 screen refreshes, the first six are followed
    // by a pause of three times 1.0514 seconds, and the last by the 30.
    EXPECT_NEAR(total, 7 * 2 * 64 / zax::refreshRate + 6 * 3 * 1.0514 + 30, 0.5);
    // A key during the first pause: the slideshow stops after it.
    zax::pushKey({' ', 0});
    start = host.t;
    zax::runPreviewSlideshow();
    // One picture and one full pause: the key waiting in the queue does not shorten the pause, but
    // it is taken out, so the next run starts without it.
    EXPECT_NEAR(host.t - start, 2 * 64 / zax::refreshRate + 3 * 1.0514, 0.1);
    EXPECT_EQ(zax::keyQueue.keyCount, 0);
    // From picture 3 on, entries 248..250 carry both shades.
    zax::runPreviewSlideshow();
    EXPECT_EQ(zax::getPaletteColour(248), (zax::Rgb{30, 0, 30}));
    EXPECT_EQ(zax::getPaletteColour(249), (zax::Rgb{40, 0, 40}));
    EXPECT_EQ(zax::getPaletteColour(250), (zax::Rgb{50, 0, 10}));
}

} // namespace images_test
