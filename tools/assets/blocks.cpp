#include <stdexcept>

#include "art.h"
#include "paint.h"

namespace zax::art {

namespace {

// A block: a one-pixel rim (what the ball meets first), a bevel lit from the
// top left, a face, and a symbol on the face.
struct BlockLook {
    int rim, light, shade, face;
    PixelMap symbol; // drawn centred on the face
    Legend legend;
    int marker; // 0, or 1 / 2: a small paddle bar at the bottom / top of the face
    int markerColour;
};

const PixelMap hourglass = {
    "XXXXXXXXXX", ".X......X.", "..X....X..", "...XXXX...",
    "...X..X...", "..X.XX.X..", ".X.XXXX.X.", "XXXXXXXXXX",
};
const PixelMap fastForward = {
    "X....X....", "XX...XX...", "XXX..XXX..", "XXXX.XXXX.",
    "XXXX.XXXX.", "XXX..XXX..", "XX...XX...", "X....X....",
};
const PixelMap widen = {
    "..X....X..", ".XX....XX.", "XXXXXXXXXX", "XXXXXXXXXX", ".XX....XX.", "..X....X..",
};
const PixelMap narrow = {
    "X...XX...X", "XX..XX..XX", "XXX.XX.XXX", "XXX.XX.XXX", "XX..XX..XX", "X...XX...X",
};
const PixelMap bell = {
    "....XX....", "...XWXX...", "..XWXXXX..", "..XWXXXX..", "..XWXXXX..",
    ".XWXXXXXX.", "XXXXXXXXXX", "oooooooooo", "....GG....",
};
const PixelMap bumper = {
    "...XXXX...", ".XXooooXX.", ".XoGGGGoX.", "XoGGWGGGoX", "XoGWGGGGoX",
    "XoGGGGGGoX", "XoGGGGGGoX", ".XoGGGGoX.", ".XXooooXX.", "...XXXX...",
};
const PixelMap rivets = {
    "WS........WS", "SS........SS", "............", "............", "............", "............",
    "............", "............", "............", "............", "WS........WS", "SS........SS",
};
const PixelMap ventPanel = {
    "oooooooooooo",
    "oGGGGGGGGGGo",
    "oGGGGGGGGGGo",
    "oooooooooooo",
};

BlockLook lookOf(int type) {
    switch (type) {
    case 1: // bell: sound 5 from its violet rim; a glowing blue clapper
        return {201, 82, 106, 58, bell, {{'X', 81}, {'W', 15}, {'o', 107}, {'G', 252}}, 0, 0};
    case 2: // steel plate: the menu frame and side walls of style 1
        return {18, 28, 20, 24, rivets, {{'W', 30}, {'S', 19}}, 0, 0};
    case 3: // slows the second player: bright green, hourglass, bar at the top
        return {49, 97, 121, 49, hourglass, {{'X', 193}}, 2, 193};
    case 4: // slows the first player: blue, hourglass, bar at the bottom
        return {32, 80, 104, 32, hourglass, {{'X', 15}}, 1, 15};
    case 5: // speeds up the first player: dark blue, fast-forward, bar at the bottom
        return {1, 56, 176, 1, fastForward, {{'X', 80}}, 1, 80};
    case 6: // speeds up the second player: dark green, fast-forward, bar at the top
        return {2, 72, 192, 2, fastForward, {{'X', 96}}, 2, 96};
    case 7: // enlarges the second player: yellow, outward arrows, bar at the top
        return {44, 92, 116, 44, widen, {{'X', 188}}, 2, 188};
    case 8: // enlarges the first player: pale yellow, outward arrows, bar at the bottom
        return {14, 15, 140, 14, widen, {{'X', 6}}, 1, 6};
    case 9: // shrinks the first player: rust, inward arrows, bar at the bottom
        return {113, 41, 184, 113, narrow, {{'X', 42}}, 1, 43};
    case 10: // shrinks the second player: dark brown, inward arrows, bar at the top
        return {185, 114, 17, 185, narrow, {{'X', 41}}, 2, 42};
    case 12: // bumper: sound 4 from its salmon rim; a glowing red core
        return {64, 88, 112, 40, bumper, {{'X', 88}, {'o', 111}, {'G', 253}, {'W', 15}}, 0, 0};
    case 13: // panel: side walls of style 3; a glowing green vent
        return {196, 172, 197, 148, ventPanel, {{'o', 196}, {'G', 254}}, 0, 0};
    default: throw std::invalid_argument("no look for block " + std::to_string(type));
    }
}

void paintBevelled(const BlockLook& look) {
    fillRect(0, 0, 19, 19, look.rim);
    fillRect(1, 1, 18, 18, look.face);
    fillRect(1, 1, 17, 1, look.light);
    fillRect(1, 1, 1, 17, look.light);
    fillRect(2, 18, 18, 18, look.shade);
    fillRect(18, 2, 18, 18, look.shade);
    int w = static_cast<int>(look.symbol[0].size()), h = static_cast<int>(look.symbol.size());
    stampMap(10 - w / 2, 10 - (h + 1) / 2, look.symbol, look.legend);
    if (look.marker == 1) stampMap(6, 15, {".XXXXXX.", "XXXXXXXX"}, {{'X', look.markerColour}});
    if (look.marker == 2) stampMap(6, 3, {"XXXXXXXX", ".XXXXXX."}, {{'X', look.markerColour}});
}

// Bricks in courses of five rows, the joints staggered; the pattern tiles both
// ways, so a wall of them reads as one wall (side walls of style 2). Bricks
// that run past the block's edge are cut off by the capture.
void paintBricks() {
    constexpr int mortar = 22, brick = 6, lit = 66, dark = 114;
    fillRect(0, 0, 19, 19, mortar);
    for (int course = 0; course < 4; ++course) {
        int top = course * 5 + 1;
        int offset = (course % 2) ? 5 : 0;
        for (int start = offset - 10; start < 20; start += 10) {
            int left = start + 1, right = start + 9;
            fillRect(left, top, right, top + 3, brick);
            fillRect(left, top, right, top, lit);
            fillRect(left, top, left, top + 3, lit);
            fillRect(left + 1, top + 3, right, top + 3, dark);
            fillRect(right, top + 1, right, top + 3, dark);
        }
    }
}

} // namespace

Sprite makeBlockSprite(int type) {
    blankScreen();
    if (type == 11)
        paintBricks();
    else
        paintBevelled(lookOf(type));
    return captureSprite(0, 0, 19, 19);
}

} // namespace zax::art
