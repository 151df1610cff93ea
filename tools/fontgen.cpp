// Converts a PSF1 console font (gzip-compressed) into the C++ table of the
// game's 8 x 8 glyphs for the printable ASCII codes 32..126.
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zaxball-fontgen FONT.psf.gz OUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "zaxball-fontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char buf[4096];
    int got;
    while ((got = gzread(in, buf, sizeof buf)) > 0)
        data.insert(data.end(), buf, buf + got);
    gzclose(in);
    // PSF1: magic 0x36 0x04, mode, glyph height; then 256 (or 512) glyphs.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 8 ||
        data.size() < 4 + 256 * 8) {
        std::fprintf(stderr, "zaxball-fontgen: %s is not a PSF1 font of 8 x 8 glyphs\n", argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "zaxball-fontgen: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s by zaxball-fontgen. Do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"video/font.h\"\n\nnamespace zax {\n");
    std::fprintf(out, "const unsigned char fontGlyphs[95][8] = {\n");
    for (int c = 32; c < 127; ++c) {
        std::fprintf(out, "    {");
        for (int row = 0; row < 8; ++row)
            std::fprintf(out, "0x%02x%s", data[4 + c * 8 + row], row < 7 ? ", " : "");
        std::fprintf(out, "}, // %d\n", c);
    }
    std::fprintf(out, "};\n} // namespace zax\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
