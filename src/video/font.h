#pragma once
// The 8 x 8 glyphs of the PC's 256 character codes, one byte per row, the
// leftmost pixel in the high bit. Generated at build time from a console font;
// code 0 and codes the font has no glyph for are blank.
namespace zax {
extern const unsigned char fontGlyphs[256][8];

inline const unsigned char* glyphFor(unsigned char c) {
    return fontGlyphs[c];
}
} // namespace zax
