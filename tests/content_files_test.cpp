// The built game directory: every sprite and picture against its format and
// slot, the effect colours only where they belong, the player's files, and
// the campaign's level files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/art.h"

namespace content_files_test {

namespace fs = std::filesystem;
// Checks the built asset files by decoding them from disk and looking at their pixels. A file is
// read whole, one of two readers checks its header and strips it, and the tests then examine
// sizes, single pixels or the set of colours used. The readers report failures with EXPECT and
// still return a value, so a test goes on after a bad file and later failures may follow from the
// first. Nothing is written and the tests share only this constant path, so their order does not
// matter.
const fs::path gameDir = ZAX_GAME_DIR;

using zax::art::effectColourOfBlock;
using zax::art::effectColours;

// A missing file gives an empty vector rather than an exception, so callers learn of it from their
// size check. Binary mode keeps line-end translation from changing the bytes.
std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: 0x00, 0xA0 gives 0xA000. The result is an int, so 64000 stays positive. There is
// no bounds check; the caller must know that at + 1 lies within the data.
int word(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | d[at + 1] << 8;
}

// Width is in pixels here, already divided by 8. Pixels are stored row by row, so (x, y) is at y *
// width + x. After a failed read the sizes stay 0.
struct SpriteFile {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// A sprite file's header and data, checked on the way.
SpriteFile readSprite(const std::string& name) {
    // Seven header bytes come first, then the two size words, then pixels from byte 11. A 20 x 20
    // block has 160 in its width word, 404 in its length field and 411 bytes in all.
    auto d = readFile(gameDir / name);
    SpriteFile s;
    EXPECT_GE(d.size(), 11u) << name;
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so
    // this return is what keeps the word reads inside the data.
    if (d.size() < 11) return s;
    EXPECT_EQ(d[0], 0xFD) << name;
    EXPECT_EQ(static_cast<std::size_t>(word(d, 5)), d.size() - 7) << name << ": length field";
    EXPECT_EQ(word(d, 7) % 8, 0) << name << ": width in bits";
    s.width = word(d, 7) / 8;
    s.height = word(d, 9);
    EXPECT_EQ(static_cast<std::size_t>(4 + s.width * s.height), d.size() - 7) << name;
    s.pixels.assign(d.begin() + 11, d.end());
    return s;
}

// Being a set, it answers count() with 0 or 1, however many pixels have the colour.
std::set<int> coloursOf(const std::vector<std::uint8_t>& pixels) {
    return std::set<int>(pixels.begin(), pixels.end());
}

// The result follows the order of effectColours, not that of the pixels, so it can be compared
// directly with an expected list.
std::vector<int> effectColoursIn(const std::vector<std::uint8_t>& pixels) {
    std::vector<int> found;
    auto used = coloursOf(pixels);
    for (int c : effectColours)
        if (used.count(c)) found.push_back(c);
    return found;
}

TEST(ContentSprites, BlocksFillTheirSlotsAndCarryOnlyTheirOwnEffectColour) {
    for (int type = 1; type <= 13; ++type) {
        std::string name = "BLOCK" + std::to_string(type) + ".BSG";
        SpriteFile s = readSprite(name);
        EXPECT_EQ(s.width, 20) << name;
        EXPECT_EQ(s.height, 20) << name;
        EXPECT_EQ(4 + s.pixels.size(), 404u) << name;
        // Zero means the block has no effect colour; the expected list then stays empty, and any
        // effect colour found in the pixels fails.
        int own = effectColourOfBlock(type);
        std::vector<int> expected;
        if (own) expected.push_back(own);
        EXPECT_EQ(effectColoursIn(s.pixels), expected) << name;
        // Blocks without an effect have no rim rule, and the indexes below hold only for a 20 x 20
        // picture.
        if (own == 0 || s.width != 20 || s.height != 20) continue;
        // The ball meets the rim first, so the rim is all in the effect colour.
        for (int i = 0; i < 20; ++i) {
            // For i = 3 the four checks look at indexes 3, 383, 60 and 79.
            EXPECT_EQ(s.pixels[i], own) << name << " top rim " << i;
            EXPECT_EQ(s.pixels[19 * 20 + i], own) << name << " bottom rim " << i;
            EXPECT_EQ(s.pixels[i * 20], own) << name << " left rim " << i;
            EXPECT_EQ(s.pixels[i * 20 + 19], own) << name << " right rim " << i;
        }
    }
}

TEST(ContentSprites, TheWallAndFrameBlocksAreSolidAllOver) {
    // Side walls and the menu frame: no hole for the ball to look through.
    for (int type : {2, 11, 13}) {
        SpriteFile s = readSprite("BLOCK" + std::to_string(type) + ".BSG");
        // A file too short to hold pixels would also count 0 here, but readSprite has already
        // failed it.
        EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), 0), 0) << type;
    }
}

TEST(ContentSprites, PaddlesHaveTheirThreeWidthsAndDifferForThePlayers) {
    const char* letters = "ABC";
    for (int i = 0; i < 3; ++i) {
        SpriteFile one = readSprite(std::string("PADDLE1") + letters[i] + ".BSG");
        SpriteFile two = readSprite(std::string("PADDLE2") + letters[i] + ".BSG");
        for (const SpriteFile* s : {&one, &two}) {
            EXPECT_EQ(s->width, 20 + 10 * i);
            EXPECT_EQ(s->height, 10);
            // The three slots hold 204, 304 and 404 bytes: 4 for the sizes, then 10 rows of 20, 30
            // or 40 pixels.
            EXPECT_EQ(4 + s->pixels.size(), static_cast<std::size_t>(204 + 100 * i));
            EXPECT_TRUE(effectColoursIn(s->pixels).empty()) << i;
            // The sum is 0 exactly when none of the three colours occurs.
            EXPECT_TRUE(coloursOf(s->pixels).count(252) + coloursOf(s->pixels).count(253) +
                            coloursOf(s->pixels).count(254) ==
                        0);
        }
        EXPECT_NE(one.pixels, two.pixels) << "the players' paddles look alike";
    }
}

TEST(ContentSprites, TheBallFitsItsSlotAndItsSquare) {
    SpriteFile ball = readSprite("BALL.BSG");
    // This is tighter than the two limits below: 9 x 9 takes 85 bytes and fits, while 10 x 10
    // would take 104.
    EXPECT_LE(4 + ball.pixels.size(), 86u);
    EXPECT_LE(ball.width, 10);
    EXPECT_LE(ball.height, 10);
    EXPECT_TRUE(effectColoursIn(ball.pixels).empty());
    EXPECT_GT(std::count_if(ball.pixels.begin(), ball.pixels.end(), [](int c) { return c != 0; }),
              40);
}

TEST(ContentSprites, TheEndPictureFitsItsSlotAndItsPlaceAboveTheTexts) {
    SpriteFile end = readSprite("ENDPIC.BSG");
    EXPECT_LE(4 + end.pixels.size(), 10776u);
    // The picture's corner is at (93, 20), so it may be at most 227 wide and 92 high. Text rows
    // are 8 pixels high, which puts the top of row 15 at y = 112. The slot cannot hold both maxima
    // at once.
    EXPECT_LE(93 + end.width - 1, 319);
    EXPECT_LE(20 + end.height - 1, 111) << "would reach text row 15";
    EXPECT_TRUE(effectColoursIn(end.pixels).empty());
}

// Row by row like a sprite, but with the width fixed at 320. at() does not check its arguments and
// needs the full 64000 pixels.
struct Picture {
    std::vector<std::uint8_t> pixels;
    int at(int x, int y) const { return pixels[y * 320 + x]; }
};

Picture readPicture(const std::string& name) {
    auto d = readFile(gameDir / name);
    Picture p;
    EXPECT_EQ(d.size(), 64007u) << name;
    // A blank full screen is returned, so that at() stays within the vector after the failure has
    // been reported.
    if (d.size() != 64007) return Picture{std::vector<std::uint8_t>(64000)};
    EXPECT_EQ(d[0], 0xFD) << name;
    EXPECT_EQ(word(d, 1), 0xA000) << name << ": segment";
    EXPECT_EQ(word(d, 3), 0) << name << ": offset";
    EXPECT_EQ(word(d, 5), 64000) << name << ": length";
    p.pixels.assign(d.begin() + 7, d.end());
    return p;
}

TEST(ContentPictures, EveryPictureIsAWholeScreen) {
    std::vector<std::string> names = {"RETRO.FSI", "ZAXBALL.FSI"};
    for (int i = 0; i < 7; ++i)
        names.push_back("PREVIEW" + std::to_string(i) + ".FSI");
    for (const auto& name : names) {
        Picture p = readPicture(name);
        EXPECT_GT(coloursOf(p.pixels).size(), 8u) << name << " is nearly empty";
    }
}

TEST(ContentPictures, TheTitleLeavesTheErasersCornerBlack) {
    Picture title = readPicture("RETRO.FSI");
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(title.at(x, y), 0) << x << "," << y;
}

TEST(ContentPictures, TitleAndMainScreenUseNoEffectOrGlowColours) {
    for (const char* name : {"RETRO.FSI", "ZAXBALL.FSI"}) {
        Picture p = readPicture(name);
        EXPECT_TRUE(effectColoursIn(p.pixels).empty()) << name;
        auto used = coloursOf(p.pixels);
        for (int c = 248; c <= 255; ++c)
            EXPECT_EQ(used.count(c), 0u) << name << " colour " << c;
    }
}

TEST(ContentPictures, TheMainScreenKeepsThePromptRowCalm) {
    // "Press any key.." is written at text row 14, column 13; the box around
    // it stays black so the text stands on a quiet background.
    Picture main = readPicture("ZAXBALL.FSI");
    // The 15 characters cover x 96 to 215 and y 104 to 111; the box adds one character cell on
    // every side. Moving or lengthening the prompt means changing these limits too.
    for (int y = 96; y <= 119; ++y)
        for (int x = 88; x <= 223; ++x)
            ASSERT_EQ(main.at(x, y), 0) << x << "," << y;
}

TEST(ContentPictures, PreviewsShowTheArenaFrame) {
    for (int i = 0; i < 7; ++i) {
        Picture p = readPicture("PREVIEW" + std::to_string(i) + ".FSI");
        // Two sample pixels stand for the frame, so a preview that is shifted or lacks it is
        // likely to fail here.
        EXPECT_EQ(p.at(0, 0), 195) << i;
        EXPECT_EQ(p.at(3, 3), 120) << i;
    }
}

TEST(ContentPlayerFiles, TheGameDirectoryHasHighScoresAndSettings) {
    // Their contents are the player's once the game has run; the first ones
    // are checked where the asset tool writes them afresh.
    EXPECT_TRUE(fs::exists(gameDir / "HIGHS.DAT"));
    // Existence is all that is asked, so an empty file would pass too.
    EXPECT_TRUE(fs::exists(gameDir / "SETTINGS.CFG"));
}

} // namespace content_files_test
