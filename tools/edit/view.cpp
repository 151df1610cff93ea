/*
 * Turns the editor's state into one RGB picture and maps canvas points back to grid cells and
 * palette swatches. drawEditor starts from the game's own rendering of the level, then lays trap
 * paths, cell frames, the panel with its status lines and finally the prompt over it, so each
 * later layer covers the earlier ones. The drawing goes through Canvas, which clips at the
 * picture's edges. The hit tests repeat the geometry of the drawing code and must be changed
 * together with it.
 */
#include "view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "levellib/render.h"
#include "video/font.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax::edit {

namespace {

struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour panelColour{20, 20, 30}, edgeColour{70, 70, 96}, textColour{220, 220, 220},
    dimColour{140, 140, 170}, warnColour{255, 110, 90}, goodColour{120, 230, 120},
    trapInk{trapColour[0], trapColour[1], trapColour[2]}, hoverColour{255, 255, 255},
    selectColour{255, 220, 60}, boxColour{10, 10, 18};

// Borrows the image, which must outlive it and already have its pixels allocated. The shapes below
// all end in set, which drops points outside the picture, so callers may pass coordinates that run
// over an edge.
struct Canvas {
    RgbImage& img;
    void set(int x, int y, Colour c) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void fill(int x1, int y1, int x2, int y2, Colour c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                set(x, y, c);
    }
    void outline(int x1, int y1, int x2, int y2, Colour c) {
        for (int x = x1; x <= x2; ++x) {
            set(x, y1, c);
            set(x, y2, c);
        }
        for (int y = y1; y <= y2; ++y) {
            set(x1, y, c);
            set(x2, y, c);
        }
    }
    void text(int x, int y, const std::string& s, Colour c) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const unsigned char* glyph = glyphFor(static_cast<unsigned char>(s[i]));
            // Each glyph is eight bytes, one per row, with the leftmost pixel in the top bit.
            // Clear bits are not drawn, so the background shows through.
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (glyph[gy] & (0x80 >> gx)) set(x + static_cast<int>(i) * 8 + gx, y + gy, c);
        }
    }
    void centred(int y, const std::string& s, Colour c) {
        text((img.width - static_cast<int>(s.size()) * 8) / 2, y, s, c);
    }
    // A line of one-pixel steps, as the ball moves diagonally.
    void line(int x1, int y1, int x2, int y2, Colour c) {
        int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx - dy;
        // Bresenham's method: err weighs steps in x against steps in y, and both may happen in one
        // turn. From (0,0) to (4,2) it sets (0,0), (1,0), (2,1), (3,1) and (4,2). The end test
        // follows set, so a line from a point to itself still draws that pixel.
        for (;;) {
            set(x1, y1, c);
            if (x1 == x2 && y1 == y2) return;
            int e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                x1 += sx;
            }
            if (e2 < dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
    void sprite(int x0, int y0, const Sprite& s) {
        int w = s.width(), h = s.height();
        // The pixels start after four leading bytes, one palette index each. A sprite with no area
        // or with fewer bytes than its size asks for is skipped, which keeps the reads below
        // inside the data.
        if (w <= 0 || h <= 0 || s.bytes.size() < 4 + static_cast<std::size_t>(w) * h) return;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb& p = screen.palette[s.bytes[4 + static_cast<std::size_t>(y) * w + x]];
                set(x0 + x, y0 + y, {widenDac(p.r), widenDac(p.g), widenDac(p.b)});
            }
    }
};

// The game's own picture of the arena at a serve: both paddles in their
// serve places, the ball on its square, the glowing colours mid-cycle.
RgbImage arenaPicture(const Level& level, int levelNumber) {
    // drawLevel has to come first: servePicture takes no level and pictures what has been set up
    // before it.
    drawLevel(level, levelNumber);
    return leveltool::servePicture();
}

void cellBox(Canvas& c, int column, int row, Colour colour) {
    // The inverse of cellAt: cell (6,2) is framed from (140,80) to (159,99).
    int x = 20 + 20 * column, y = 40 + 20 * row;
    c.outline(x, y, x + 19, y + 19, colour);
}

void drawTraps(Canvas& c, const CheckSummary& s) {
    for (const TrapPath& t : s.traps) {
        // One turn of the cycle, closed.
        for (std::size_t i = 0; i < t.points.size(); ++i) {
            auto [x1, y1] = t.points[i];
            // The remainder joins the last point back to the first. A path of one point becomes a
            // single dot, and an empty path draws nothing.
            auto [x2, y2] = t.points[(i + 1) % t.points.size()];
            c.line(x1, y1, x2, y2, trapInk);
        }
    }
}

void drawSwatches(Canvas& c, const Editor& e, const View& v) {
    for (int type = 0; type <= lastBlockType; ++type) {
        int x = swatchLeft + swatchStep * type, y = swatchTop;
        if (type == 0) {
            c.fill(x, y, x + swatchSize - 1, y + swatchSize - 1, {0, 0, 0});
            c.line(x + 4, y + 4, x + 15, y + 15, dimColour);
            c.line(x + 15, y + 4, x + 4, y + 15, dimColour);
        } else {
            c.sprite(x, y, sprites.blockSprites[type]);
        }
        // The selection wins over hovering. Its double frame fills the two-pixel gap that a step
        // of 22 leaves beside a swatch of 20, without touching the neighbour.
        if (type == e.selected) {
            c.outline(x - 1, y - 1, x + swatchSize, y + swatchSize, selectColour);
            c.outline(x - 2, y - 2, x + swatchSize + 1, y + swatchSize + 1, selectColour);
        } else if (type == v.hoverSwatch) {
            c.outline(x - 1, y - 1, x + swatchSize, y + swatchSize, hoverColour);
        }
    }
}

void drawBox(Canvas& c, int x1, int y1, int x2, int y2) {
    c.fill(x1, y1, x2, y2, boxColour);
    c.outline(x1, y1, x2, y2, selectColour);
    c.outline(x1 + 2, y1 + 2, x2 - 2, y2 - 2, edgeColour);
}

constexpr const char* helpLines[] = {
    "Left button    paint (drag: more)", "Right button   clear",
    "0-9, Shift+0-3 block type 0-13",    "Tab, wheel     next/previous type",
    "W, Shift+W     wall style",         "M              mirror left-right",
    "Ctrl+Z, Ctrl+Y undo, redo",         "Ctrl+S         save",
    "F5             play vs computer",   "F6             play two players",
    "F12            screenshot",         "Esc            quit",
    "F1             this help",
};

void drawPrompt(Canvas& c, const View& v) {
    switch (v.prompt) {
    case Prompt::none: return;
    case Prompt::unsaved:
        drawBox(c, 24, 72, 295, 127);
        c.centred(82, "Save the changes to " + v.name + "?", textColour);
        c.centred(100, "Y save   N discard", textColour);
        c.centred(112, "Esc go on editing", dimColour);
        return;
    case Prompt::restore:
        drawBox(c, 16, 72, 303, 127);
        c.centred(82, "Unsaved work of " + v.name + " was kept.", textColour);
        c.centred(100, "R restore it   D discard it", textColour);
        c.centred(112, "(the level file is not touched)", dimColour);
        return;
    case Prompt::playing:
        drawBox(c, 40, 80, 279, 119);
        c.centred(90, "Test play in its own window", textColour);
        c.centred(104, "(ends with the game)", dimColour);
        return;
    case Prompt::help: {
        int n = static_cast<int>(std::size(helpLines));
        // The box grows with the list: 13 lines end it at y = 26 + 16 + 143 = 185, still above the
        // panel at 200. More than 14 lines would run into the panel.
        drawBox(c, 12, 26, 307, 26 + 16 + n * 11);
        for (int i = 0; i < n; ++i)
            c.text(24, 34 + i * 11, helpLines[i], i % 2 ? textColour : textColour);
        return;
    }
    }
}

std::string fit(std::string s) {
    // Text starts at x = 4 with 8 pixels a character, so 39 characters end at 316 and a 40th would
    // cross the canvas edge at 320.
    if (s.size() > 39) s.resize(39);
    return s;
}

} // namespace

bool cellAt(int x, int y, int& column, int& row) {
    // The bounds are tested before dividing because integer division rounds towards zero: x = 19
    // would otherwise count as column 0. The last point inside, (299,179), gives column 13 and row
    // 6. On false, column and row keep their old values.
    if (x < 20 || x >= 300 || y < 40 || y >= 180) return false;
    column = (x - 20) / 20;
    row = (y - 40) / 20;
    return true;
}

int swatchAt(int x, int y) {
    if (y < swatchTop - 1 || y > swatchTop + swatchSize || x < swatchLeft - 1) return -1;
    // Each swatch also owns the pixel on either side of it, so there is no dead gap between two: x
    // = 26 still gives type 0 and x = 27 gives type 1. Past the last swatch the quotient exceeds
    // lastBlockType and becomes -1.
    int type = (x - swatchLeft + 1) / swatchStep;
    return type <= lastBlockType ? type : -1;
}

std::string typeLine(const Editor& e, const View& v) {
    // The order is the priority: a message hides everything else, then comes the serve square,
    // then the hovered swatch, and the selected type is what remains.
    if (!v.message.empty()) return fit(v.message);
    if (v.hoverColumn >= 0 && isServeCell(v.hoverColumn, v.hoverRow))
        return "Serve square: the ball starts here";
    int type = v.hoverSwatch >= 0 ? v.hoverSwatch : e.selected;
    const BlockInfo& b = blockInfo(type);
    return fit(std::to_string(type) + " " + b.name + ": " + b.effect);
}

std::string checkLine(const View& v) {
    if (!v.check) return v.checking ? "Checking for traps..." : "No check result";
    const CheckSummary& s = *v.check;
    char text[64];
    if (s.serveBlocked) return fit("Blocks on the serve square");
    if (s.trapped()) {
        std::snprintf(text, sizeof text, "TRAP: %d of %d ways in never end", s.trappedEntries,
                      s.entryStates);
        return fit(text);
    }
    std::snprintf(text, sizeof text, "No trap. Longest %.1f s. ", framesToSeconds(s.longestFrames));
    std::string line = text;
    // The rating may be absent while the check result is already there, so the line shows what is
    // known. winShare is a fraction: 0.5 prints as 50%.
    if (v.rating) {
        std::snprintf(text, sizeof text, "Rating %.0f%%", v.rating->winShare * 100);
        line += text;
    } else {
        line += "Rating...";
    }
    return fit(line);
}

std::string fileLine(const Editor& e, const View& v) {
    std::string line = v.name + (e.dirty() ? "*" : "") + "  walls " +
                       wallStyleName(e.level.wallStyle) + "  mirror " + (e.mirror ? "on" : "off");
    // F1 is how a newcomer finds every other key: it stays on the line,
    // shortened beside a long name.
    for (std::string help : {"  F1 keys", " F1"})
        if (line.size() + help.size() <= 39) {
            line += help;
            break;
        }
    return fit(line);
}

RgbImage drawEditor(const Editor& e, const View& v) {
    RgbImage arena = arenaPicture(e.level, v.levelNumber);
    RgbImage img{canvasWidth, canvasHeight, {}};
    img.rgb.resize(static_cast<std::size_t>(canvasWidth) * canvasHeight * 3);
    // The arena's rows go to the start of the buffer as one block. That lines up only while the
    // arena is canvasWidth wide, and it must not be larger than the canvas.
    std::copy(arena.rgb.begin(), arena.rgb.end(), img.rgb.begin());
    Canvas c{img};
    if (v.check) drawTraps(c, *v.check);
    if (v.check && v.check->serveBlocked)
        for (int column : {6, 7})
            for (int row : {2, 3})
                if (e.level.at(column, row) != 0) cellBox(c, column, row, warnColour);
    if (v.hoverColumn >= 0 && v.prompt == Prompt::none) {
        // With the mirror on, both cells a paint would land on.
        for (int column : {v.hoverColumn, e.mirror ? columns - 1 - v.hoverColumn : v.hoverColumn})
            cellBox(c, column, v.hoverRow,
                    isServeCell(column, v.hoverRow) ? warnColour : hoverColour);
    }

    c.fill(0, panelTop, canvasWidth - 1, canvasHeight - 1, panelColour);
    c.fill(0, panelTop, canvasWidth - 1, panelTop, edgeColour);
    drawSwatches(c, e, v);
    bool serveHover = v.hoverColumn >= 0 && isServeCell(v.hoverColumn, v.hoverRow);
    // The colour follows the same priority as typeLine: a message brings its own warning flag, and
    // the serve square counts only when there is no message.
    c.text(4, statusRows[0], typeLine(e, v),
           (v.message.empty() ? serveHover : v.warning) ? warnColour : textColour);
    Colour checkColour = !v.check                ? dimColour
                         : v.check->trapped()    ? trapInk
                         : v.check->serveBlocked ? warnColour
                                                 : goodColour;
    c.text(4, statusRows[1], checkLine(v), checkColour);
    c.text(4, statusRows[2], fileLine(e, v), dimColour);
    drawPrompt(c, v);
    return img;
}

} // namespace zax::edit
