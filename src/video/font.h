#pragma once
// The 8 x 8 glyphs of printable ASCII (32..126), one byte per row, the
// leftmost pixel in the high bit. Generated at build time from a console font.
namespace zax {
extern const unsigned char fontGlyphs[95][8];

// Glyph rows of character c; codes outside 32..126 show as a blank cell.
inline const unsigned char* glyphFor(unsigned char c) {
    static const unsigned char blank[8] = {};
    return (c >= 32 && c < 127) ? fontGlyphs[c - 32] : blank;
}
} // namespace zax
