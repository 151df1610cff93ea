// The host's boxes of text over the picture, and its quick menu.
#include <gtest/gtest.h>

#include "host/overlay.h"
#include "host/quick_menu.h"
#include "video/font.h"

namespace host_overlay_test {

using zax::OverlayBox;

zax::RgbImage blank(int w, int h) {
    // Every channel is 77, so a pixel that was never drawn on is the grey (77, 77, 77). The cast
    // comes first so that the product is computed as size_t and not as int.
    return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 77)};
}

zax::Rgb at(const zax::RgbImage& img, int x, int y) {
    // Pixels are stored row by row, three bytes each: in a picture 320 wide, (2, 1) starts at byte
    // (320 + 2) * 3 = 966. The caller must keep x and y inside the picture.
    std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 3;
    return {img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]};
}

zax::Rgb paletteColour(int index) {
    const zax::Rgb& c = zax::defaultPalette()[static_cast<std::size_t>(index)];
    // The palette holds the colours in the range of the video DAC, so they have to be widened
    // before they can be compared with the bytes of an RGB picture.
    return {zax::widenDac(c.r), zax::widenDac(c.g), zax::widenDac(c.b)};
}

OverlayBox sample() {
    OverlayBox b;
    b.title = "Title";
    b.lines = {{"Resume", true}, {"dim", false}, {"Quit", true}};
    b.selected = 2;
    b.footer = "footer";
    return b;
}

// The box covers its rectangle only; its text is the font's glyphs in the
// palette's colours, the chosen line on its own background.
TEST(Overlay, DrawsTheFontsGlyphsInsideItsBoxOnly) {
    OverlayBox b = sample();
    zax::OverlayLayout l = zax::layoutOverlay(b);
    zax::RgbImage img = blank(320, 200);
    zax::drawOverlay(b, img);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The rectangle includes its left and top edges but not x + width or y + height.
            bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
            if (!inside) {
                ASSERT_EQ(at(img, x, y), (zax::Rgb{77, 77, 77})) << x << "," << y;
            }
        }
    EXPECT_EQ(at(img, l.x, l.y), paletteColour(zax::overlayColour::border));
    // "R" of Resume, pixel for pixel.
    const unsigned char* r = zax::glyphFor('R');
    // A glyph is eight bytes, one for each row from the top, with the leftmost pixel in the
    // highest bit: column 0 tests 0x80 and column 7 tests 0x01.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            bool ink = r[row] & (0x80 >> col);
            // The glyph starts one pixel below the top of its line. Pixels without ink must have
            // the background colour, not the grey of the picture beneath.
            EXPECT_EQ(
                at(img, l.textX + col, l.firstLineY + 1 + row),
                paletteColour(ink ? zax::overlayColour::text : zax::overlayColour::background))
                << row << "," << col;
        }
    // The chosen line: its blank cells show the highlight.
    EXPECT_EQ(at(img, l.textX + 7 * 8 - 1, l.firstLineY + 2 * zax::overlayLinePitch + 9),
              paletteColour(zax::overlayColour::selectedBackground));
}

TEST(Overlay, TheTextScreenGetsEveryPixelDoubled) {
    OverlayBox b = sample();
    zax::RgbImage small = blank(320, 200), large = blank(640, 400);
    zax::drawOverlay(b, small);
    zax::drawOverlay(b, large);
    // Steps of 3 land on even and odd pixels in turn, so both halves of the doubled pairs are
    // compared: x = 3 must equal x = 1 of the small picture.
    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 640; x += 3)
            ASSERT_EQ(at(large, x, y), at(small, x / 2, y / 2)) << x << "," << y;
}

TEST(Overlay, PointsFindTheChoosableLineUnderThem) {
    OverlayBox b = sample();
    zax::OverlayLayout l = zax::layoutOverlay(b);
    EXPECT_EQ(zax::overlayLineAt(b, l.textX, l.firstLineY), 0);
    const int pitch = zax::overlayLinePitch;
    EXPECT_EQ(zax::overlayLineAt(b, l.textX + 3, l.firstLineY + pitch + 4), -1); // not choosable
    EXPECT_EQ(zax::overlayLineAt(b, l.textX, l.firstLineY + 3 * pitch - 1), 2);
    EXPECT_EQ(zax::overlayLineAt(b, l.textX, l.firstLineY + 3 * pitch), -1);
    EXPECT_EQ(zax::overlayLineAt(b, l.x - 1, l.firstLineY), -1);
    EXPECT_EQ(zax::overlayLineAt(b, l.textX, l.firstLineY - 1), -1);
}

// Text longer than the picture is cut, so the box always fits it.
TEST(Overlay, LongLinesAreCutToFitThePicture) {
    OverlayBox b;
    // At 8 pixels to a character this line would be 1600 pixels wide, five times the picture.
    b.lines = {{std::string(200, 'x'), true}};
    zax::OverlayLayout l = zax::layoutOverlay(b);
    EXPECT_GE(l.x, 0);
    EXPECT_LE(l.x + l.width, 320);
}

using zax::MenuAction;
using zax::MenuCommand;

// The menu's lines by their text, to choose them as a player would.
int lineOf(const zax::QuickMenu& m, const zax::WindowPrefs& p, const std::string& start) {
    // The box is built afresh from the menu and the preferences, and its texts contain the current
    // values. Hence the search by the start of a line, which stays the same when a value changes.
    auto box = m.box(p);
    for (std::size_t i = 0; i < box.lines.size(); ++i)
        if (box.lines[i].text.rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
}

TEST(QuickMenu, SoundVolumeAndPictureChangeThePreferences) {
    zax::QuickMenu m;
    // Sets the end of the scale's cycle, which is checked further down.
    m.maxScale = 3;
    zax::WindowPrefs p;
    EXPECT_EQ(m.box(p).lines[0].text, "Resume");
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::resume);
    m.command(MenuCommand::down, p);
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::soundChanged);
    EXPECT_FALSE(p.sound);
    m.command(MenuCommand::down, p);
    // The sound is off when these steps begin, so the first of them also has to switch it on.
    // Choosing at 8 goes round to 1, which lets a single button reach every volume.
    struct Step {
        MenuCommand c;
        int volume;
    } steps[] = {{MenuCommand::right, 8}, {MenuCommand::left, 7},   {MenuCommand::left, 6},
                 {MenuCommand::right, 7}, {MenuCommand::choose, 8}, {MenuCommand::choose, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(m.command(s.c, p), MenuAction::soundChanged);
        EXPECT_EQ(p.volume, s.volume);
        EXPECT_TRUE(p.sound); // a volume is chosen to be heard
    }
    // Left, unlike choose, stops at the lowest volume and does not go round, however often it is
    // pressed.
    for (int i = 0; i < 8; ++i)
        m.command(MenuCommand::left, p);
    EXPECT_EQ(p.volume, 1);
    EXPECT_EQ(m.box(p).lines[2].text, "Volume: < #....... >");

    m.selected = lineOf(m, p, "Window scale");
    // The scale goes round in both directions through 0 to maxScale: right from 3 gives 0, and two
    // steps left from 1 give 0 and then 3.
    int seen[] = {1, 2, 3, 0, 1};
    for (int s : seen) {
        EXPECT_EQ(m.command(MenuCommand::right, p), MenuAction::pictureChanged);
        EXPECT_EQ(p.scale, s);
    }
    m.command(MenuCommand::left, p);
    m.command(MenuCommand::left, p);
    EXPECT_EQ(p.scale, 3);
    m.selected = lineOf(m, p, "Pixels");
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::pictureChanged);
    EXPECT_FALSE(p.aspect);
    m.selected = lineOf(m, p, "Fullscreen");
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::fullscreen);
    EXPECT_TRUE(p.fullscreen);
    // Up from the first line is the last.
    m.selected = 0;
    m.command(MenuCommand::up, p);
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::quit);
}

TEST(QuickMenu, KeysAreCapturedOneActionToAKey) {
    zax::QuickMenu m;
    zax::WindowPrefs p;
    ASSERT_EQ(m.click(lineOf(m, p, "Keys..."), p), MenuAction::none);
    ASSERT_EQ(m.page, zax::MenuPage::keys);
    EXPECT_EQ(m.box(p).lines[0].text, "Player 1 left   A");
    // Choosing a key line only starts the capture. The menu then waits for captured(), which takes
    // the key's name and ends the waiting.
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::captureKey);
    EXPECT_EQ(m.command(MenuCommand::down, p), MenuAction::none); // keys go to the capture
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(m.captured("J", p), MenuAction::keysChanged);
    EXPECT_EQ(p.keys[0], "J");
    EXPECT_EQ(m.box(p).lines[0].text, "Player 1 left   J");
    // J moves to player 1 right: left has no key of its own but the game's.
    m.command(MenuCommand::down, p);
    m.command(MenuCommand::choose, p);
    m.captured("J", p);
    // An empty entry means that the action uses the game's own key. Taking J away from the first
    // action therefore leaves it playable.
    EXPECT_EQ(p.keys[0], "");
    EXPECT_EQ(p.keys[1], "J");
    // Esc keeps the key; a key's own game key is no move at all.
    m.command(MenuCommand::choose, p);
    // An empty name stands for a cancelled capture. It must not be stored, as it would clear the
    // J.
    EXPECT_EQ(m.captured("", p), MenuAction::none);
    EXPECT_EQ(p.keys[1], "J");
    m.command(MenuCommand::choose, p);
    m.captured("D", p);
    // D is already this action's key in the game, so nothing of its own is kept and the J is
    // dropped.
    EXPECT_EQ(p.keys[1], "");
    m.selected = 6;
    m.command(MenuCommand::choose, p);
    m.captured("Left_Shift", p);
    // Names are shown with blanks for underscores, and keys start in column 17, as they do after
    // "Player 1 left".
    EXPECT_EQ(m.box(p).lines[6].text, "Pause           Left Shift");
    m.selected = lineOf(m, p, "The game's own keys");
    EXPECT_EQ(m.command(MenuCommand::choose, p), MenuAction::keysChanged);
    EXPECT_EQ(p.keys, zax::WindowPrefs{}.keys);
    EXPECT_EQ(m.command(MenuCommand::back, p), MenuAction::none);
    EXPECT_EQ(m.page, zax::MenuPage::main);
    // Back returns to the line that opened the page, not to the top of the main page.
    EXPECT_EQ(m.box(p).lines[static_cast<std::size_t>(m.selected)].text, "Keys...");
}

TEST(QuickMenu, TheHostKeysPageListsEveryKeyAndOnlyBackIsChosen) {
    zax::QuickMenu m;
    zax::WindowPrefs p;
    m.click(lineOf(m, p, "Host keys..."), p);
    ASSERT_EQ(m.page, zax::MenuPage::hostKeys);
    std::string all;
    // Joined into one text, so that the keys are found on whichever line they stand.
    for (const auto& line : m.box(p).lines)
        all += line.text + "\n";
    // The blank after P matters: without it, "Pad A" would already satisfy the search.
    for (const char* key : {"F1", "F12", "Alt+Enter", "P ", "Esc", "Pad A", "Guide", "Back+Start"})
        EXPECT_NE(all.find(key), std::string::npos) << key;
    int back = static_cast<int>(m.box(p).lines.size()) - 1;
    EXPECT_EQ(m.selected, back);
    m.command(MenuCommand::down, p);
    EXPECT_EQ(m.selected, back); // nothing else to stop at
    EXPECT_EQ(m.click(0, p), MenuAction::none);
    EXPECT_EQ(m.page, zax::MenuPage::hostKeys);
    m.click(back, p);
    EXPECT_EQ(m.page, zax::MenuPage::main);
    // On the main page the same command closes the menu, while on the keys page it only goes up
    // one level.
    EXPECT_EQ(m.command(MenuCommand::back, p), MenuAction::resume);
}

} // namespace host_overlay_test
