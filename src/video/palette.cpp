/*
 * Fades a range of palette entries in 64 steps, one per display refresh, so a fade lasts about 0.9
 * seconds. Fading out or to white first copies the current palette into the saved table, and
 * fading in or from white moves towards that table, so the first kind has to run before the
 * second. The four whole-palette fades share one saved and one work table. The glow is separate:
 * each call of cycleGlow moves three levels on by one and writes them at once.
 */
#include "video/palette.h"

#include "video/retrace.h"
#include "video/screen.h"

namespace zax {

PaletteTable savedPalette;
PaletteTable workPalette;
GlowLevels glow;

namespace {

struct Components {
    bool red, green, blue;
};

Components componentsFor(int mode) {
    switch (mode) {
    case 0: return {true, true, true};
    case 1: return {false, true, true};
    case 2: return {true, false, true};
    case 3: return {true, true, false};
    case 4: return {false, false, true};
    case 5: return {false, true, false};
    case 6: return {true, false, false};
    // No component moves, but the fade still waits through its 64 retraces and rewrites the range
    // unchanged.
    default: return {false, false, false};
    }
}

void readRange(int first, int last, PaletteTable& into) {
    for (int e = first; e <= last; ++e) {
        Rgb c = getPaletteColour(e);
        into[e] = {c.r, c.g, c.b};
    }
}

void writeRange(int first, int last, const PaletteTable& from) {
    for (int e = first; e <= last; ++e)
        setPaletteColour(e, from[e].red, from[e].green, from[e].blue);
}

// The 64 steps shared by every fade: change the work table, wait for the
// retrace, then write the range.
template <typename Rule>
void runSteps(int mode, int first, int last, PaletteTable& work, const PaletteTable& saved,
              Rule rule) {
    Components sel = componentsFor(mode);
    if (first < 0) first = 0;
    if (last > 255) last = 255;
    for (int step = 0; step < 64; ++step) {
        for (int e = first; e <= last; ++e) {
            if (sel.red) rule(step, work[e].red, saved[e].red);
            if (sel.green) rule(step, work[e].green, saved[e].green);
            if (sel.blue) rule(step, work[e].blue, saved[e].blue);
        }
        // waitRetrace presents the screen before it returns, so the colours written after it wait
        // for a later present.
        waitRetrace();
        writeRange(first, last, work);
    }
}

int clampEntry(int e) {
    return e < 0 ? 0 : (e > 255 ? 255 : e);
}

} // namespace

void fadeOut(int mode, int first, int last, PaletteTable& work, PaletteTable& saved) {
    readRange(clampEntry(first), last > 255 ? 255 : last, saved);
    readRange(clampEntry(first), last > 255 ? 255 : last, work);
    // Levels go up to 63, so 64 steps bring any of them to 0. A level of 40 gets there at step 39
    // and then stays, so dark colours vanish first.
    runSteps(mode, first, last, work, saved, [](int, int& w, int) {
        if (w > 0) --w;
    });
}

void fadeToWhite(int mode, int first, int last, PaletteTable& work, PaletteTable& saved) {
    readRange(clampEntry(first), last > 255 ? 255 : last, saved);
    readRange(clampEntry(first), last > 255 ? 255 : last, work);
    // Here bright colours arrive first: 40 reaches 63 after 23 steps, while 0 needs 63.
    runSteps(mode, first, last, work, saved, [](int, int& w, int) {
        if (w < 63) ++w;
    });
}

void fadeIn(int mode, int first, int last, PaletteTable& work, PaletteTable& saved) {
    readRange(clampEntry(first), last > 255 ? 255 : last, work);
    // Each level waits so that it arrives at the last step: from black, a target of 40 starts at
    // step 24 and gains one in each of the 40 steps 24..63. The work table is read from the
    // palette now in force, so the climb begins at the colours being shown.
    runSteps(mode, first, last, work, saved, [](int step, int& w, int t) {
        if (step > 63 - t && w < t) ++w;
    });
}

void fadeFromWhite(int mode, int first, int last, PaletteTable& work, PaletteTable& saved) {
    readRange(clampEntry(first), last > 255 ? 255 : last, work);
    // From 63, a target of 40 falls during steps 41..63, which is 23 steps and exactly the
    // distance.
    runSteps(mode, first, last, work, saved, [](int step, int& w, int t) {
        if (step > t && w > t) --w;
    });
}

void fadeOutAll() {
    fadeOut(0, 0, 255, workPalette, savedPalette);
}
void fadeInAll() {
    fadeIn(0, 0, 255, workPalette, savedPalette);
}
void fadeToWhiteAll() {
    fadeToWhite(0, 0, 255, workPalette, savedPalette);
}
void fadeFromWhiteAll() {
    fadeFromWhite(0, 0, 255, workPalette, savedPalette);
}

void setGlowStartValues() {
    glow.glowRed = 9;
    glow.glowGreen = 34;
    glow.glowBlue = 34;
}

void cycleGlow() {
    // Each level runs 10..60 and then starts again at 10, a cycle of 51 calls. Red starts at 9, so
    // the first call gives red 10 with green and blue 35, about half a cycle apart.
    for (int* level : {&glow.glowGreen, &glow.glowRed, &glow.glowBlue})
        if (++*level == 61) *level = 10;
    setPaletteColour(254, 0, glow.glowGreen, 0);
    setPaletteColour(253, glow.glowRed, 0, 0);
    setPaletteColour(252, 0, 0, glow.glowBlue);
}

} // namespace zax
