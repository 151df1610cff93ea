// Converts a PSF1 console font (gzip-compressed) into the C++ table of the
// game's 8 x 8 glyphs for the PC's 256 character codes. Codes 1..31, 32..126
// and 127 are the font's own positions, which hold the PC's glyphs; a code
// of 128..255 takes the font's glyph of the same character, found through
// the font's Unicode table (a console .sfm file) and the system's code page
// 437 converter, and stays blank where the font has none.
#include <iconv.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readGz(const char* path) {
    std::vector<unsigned char> data;
    gzFile in = gzopen(path, "rb");
    if (!in) return data;
    unsigned char buf[4096];
    int got;
    while ((got = gzread(in, buf, sizeof buf)) > 0)
        data.insert(data.end(), buf, buf + got);
    gzclose(in);
    return data;
}

// Unicode character -> font position, from lines such as "0x01 U+263A",
// "0x20-0x7e idem" and "0xa0-0xff idem".
std::map<unsigned, int> positionsByCharacter(const std::vector<unsigned char>& sfm) {
    std::map<unsigned, int> positions;
    std::istringstream lines(std::string(sfm.begin(), sfm.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string where, what;
        if (!(words >> where >> what)) continue;
        unsigned first = 0, last = 0;
        auto dash = where.find('-');
        first = std::strtoul(where.c_str(), nullptr, 0);
        last =
            dash == std::string::npos ? first : std::strtoul(where.c_str() + dash + 1, nullptr, 0);
        if (last > 255 || first > last) continue;
        for (unsigned p = first; p <= last; ++p) {
            unsigned character = 0;
            if (what == "idem")
                character = p;
            else if (what.rfind("U+", 0) == 0)
                character = std::strtoul(what.c_str() + 2, nullptr, 16);
            else
                continue;
            positions.emplace(character, static_cast<int>(p));
        }
    }
    return positions;
}

// The Unicode character of a code page 437 code, or 0.
unsigned cp437Character(iconv_t cd, unsigned char code) {
    char in[1] = {static_cast<char>(code)};
    unsigned char out[4] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    return static_cast<unsigned>(out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zaxball-fontgen FONT.psf.gz FONT.sfm.gz OUT.cpp\n");
        return 2;
    }
    std::vector<unsigned char> data = readGz(argv[1]);
    // PSF1: magic 0x36 0x04, mode, glyph height; then 256 (or 512) glyphs.
    if (data.size() < 4 + 256 * 8 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 8) {
        std::fprintf(stderr, "zaxball-fontgen: %s is not a PSF1 font of 8 x 8 glyphs\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> sfm = readGz(argv[2]);
    std::map<unsigned, int> positions = positionsByCharacter(sfm);
    if (positions.empty()) {
        std::fprintf(stderr, "zaxball-fontgen: %s holds no Unicode table\n", argv[2]);
        return 1;
    }
    iconv_t cd = iconv_open("UTF-32BE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "zaxball-fontgen: no code page 437 converter\n");
        return 1;
    }
    int source[256];
    for (int c = 0; c < 256; ++c)
        source[c] = c == 0 ? -1 : c;
    for (int c = 128; c < 256; ++c) {
        auto found = positions.find(cp437Character(cd, static_cast<unsigned char>(c)));
        source[c] = found == positions.end() ? -1 : found->second;
    }
    iconv_close(cd);

    FILE* out = std::fopen(argv[3], "w");
    if (!out) {
        std::fprintf(stderr, "zaxball-fontgen: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s by zaxball-fontgen. Do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"video/font.h\"\n\nnamespace zax {\n");
    std::fprintf(out, "const unsigned char fontGlyphs[256][8] = {\n");
    for (int c = 0; c < 256; ++c) {
        std::fprintf(out, "    {");
        for (int row = 0; row < 8; ++row)
            std::fprintf(out, "0x%02x%s", source[c] < 0 ? 0 : data[4 + source[c] * 8 + row],
                         row < 7 ? ", " : "");
        std::fprintf(out, "}, // %d\n", c);
    }
    std::fprintf(out, "};\n} // namespace zax\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
