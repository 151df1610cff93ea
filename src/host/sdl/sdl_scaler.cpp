/*
 * Turns the screen into packed 32-bit pixels and scales them on the processor, touching as few
 * rows as it can. ScreenTracker compares the screen with the copy it keeps and marks the rows that
 * look different; screenPixels packs those rows into an image that keeps the others. sharpBilinear
 * works out once per size which source pixels each output pixel shows, outputRuns turns the marked
 * source rows into bands of output rows, and scaleRows draws such a band.
 */
#include "host/sdl/sdl_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/render.h"

namespace zax {

namespace {

// Handles two channels at a time, each with 16 bits of room. As the weights add up to 256, a
// channel reaches at most 255 * 256 = 65280, so nothing carries into its neighbour. Mixing 0 and
// 255 with w = 128 gives 32640 >> 8 = 127.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    if (w == 0) return a;
    std::uint32_t v = 256 - w;
    std::uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8 & 0x00FF00FFu;
    std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// Needs room in out for one pixel per entry of xs.
void scaleRow(const std::uint32_t* src, int srcWidth, const AxisMap& xs, std::uint32_t* out) {
    if (xs.factor > 0) { // each pixel repeated: nothing to mix
        for (int x = 0; x < srcWidth; ++x, out += xs.factor)
            std::fill_n(out, xs.factor, src[x]);
        return;
    }
    const std::size_t n = xs.first.size();
    for (std::size_t x = 0; x < n; ++x) {
        const std::uint32_t* p = src + xs.first[x];
        // The neighbour is read only when it has a weight. sharpBilinear gives the last source
        // pixel weight 0, so p[1] never lies beyond the row.
        out[x] = xs.weight[x] ? mix(p[0], p[1], xs.weight[x]) : p[0];
    }
}

} // namespace

void screenPixels(const Screen& s, const PixelPacker& packer, PixelImage& out,
                  const std::vector<bool>* rows) {
    if (s.mode == ScreenMode::graphics) {
        // The palette is packed once per call, so each pixel costs a single lookup.
        std::uint32_t table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = packer.pack(widenDac(s.palette[i].r), widenDac(s.palette[i].g),
                                   widenDac(s.palette[i].b));
        // An image of another size holds no earlier rows worth keeping, so every row is drawn.
        if (out.width != screenWidth || out.height != screenHeight) rows = nullptr;
        out.width = screenWidth;
        out.height = screenHeight;
        out.pixels.resize(static_cast<std::size_t>(screenWidth) * screenHeight);
        for (int y = 0; y < screenHeight; ++y) {
            // A skipped row keeps the pixels of the previous call, so the caller must have marked
            // every row that changed since.
            if (rows && !(*rows)[y]) continue;
            const std::uint8_t* from = &s.frameBuffer[static_cast<std::size_t>(y) * screenWidth];
            std::uint32_t* to = &out.pixels[static_cast<std::size_t>(y) * screenWidth];
            for (int x = 0; x < screenWidth; ++x)
                to[x] = table[from[x]];
        }
        return;
    }
    // The text screen only shows for the fatal error: the common renderer.
    RgbImage rgb = renderScreen();
    out.width = rgb.width;
    out.height = rgb.height;
    out.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = packer.pack(rgb.rgb[3 * i], rgb.rgb[3 * i + 1], rgb.rgb[3 * i + 2]);
}

namespace {

// A set of 256 bits in four words: the top two bits of the index choose the word, the lower six
// the bit. Index 200 is bit 8 of word 3.
std::array<std::uint64_t, 4> coloursOf(const std::uint8_t* row) {
    std::array<std::uint64_t, 4> set{};
    for (int x = 0; x < screenWidth; ++x)
        set[row[x] >> 6] |= std::uint64_t{1} << (row[x] & 63);
    return set;
}

} // namespace

std::vector<bool> ScreenTracker::changes(Screen& s) {
    std::vector<bool> rows;
    changes(s, rows);
    return rows;
}

void ScreenTracker::changes(Screen& s, std::vector<bool>& rows) {
    const bool graphics = s.mode == ScreenMode::graphics;
    const int height = graphics ? screenHeight : textRows * 16;
    rows.assign(static_cast<std::size_t>(height), false);
    // Without a valid copy in the same mode there is nothing to compare with; every row is then
    // copied and reported, which makes the copy good for the next call.
    const bool whole = !valid || s.mode != mode;
    valid = true;
    mode = s.mode;
    if (!graphics) {
        if (whole || s.textChars != textChars || s.textColours != textColours)
            rows.assign(height, true);
        textChars = s.textChars;
        textColours = s.textColours;
        return;
    }
    // The usual look while the game waits: nothing drawn, nothing recoloured,
    // answered without reading the rows' colour sets.
    if (!whole && std::none_of(s.drawnRows.begin(), s.drawnRows.end(), [](bool d) { return d; }) &&
        s.palette == palette)
        return;
    // Entries whose colour changed show wherever a row uses them.
    std::array<std::uint64_t, 4> recoloured{};
    // Same layout as coloursOf, so a row's set and this one can be intersected word by word: a
    // change of entry 65 sets bit 1 of word 1.
    for (int i = 0; i < 256; ++i)
        if (!(s.palette[i] == palette[i])) recoloured[i >> 6] |= std::uint64_t{1} << (i & 63);
    palette = s.palette;
    for (int y = 0; y < screenHeight; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * screenWidth;
        const std::uint8_t* row = &s.frameBuffer[at];
        const bool drawn = s.drawnRows[y];
        s.drawnRows[y] = false;
        // A row that was drawn with the same pixels as before is not copied, but goes on to the
        // palette test below, since its colours may still have changed.
        if (whole || (drawn && std::memcmp(row, &frameBuffer[at], screenWidth) != 0)) {
            std::memcpy(&frameBuffer[at], row, screenWidth);
            // Kept in step with the copied row; later calls rely on it for rows that were not
            // drawn again.
            rowColours[y] = coloursOf(row);
            rows[y] = true;
            continue;
        }
        const auto& used = rowColours[y];
        rows[y] = ((used[0] & recoloured[0]) | (used[1] & recoloured[1]) |
                   (used[2] & recoloured[2]) | (used[3] & recoloured[3])) != 0;
    }
}

// Only output pixels that straddle a border between source pixels are mixed. For 200 to 500 the
// factor is 3 and the enlarged size 600: output 2 falls at 2.5, between enlarged pixels 2 and 3,
// which belong to source 0 and 1, so it gets first 0 and weight 128. Output 1 falls at 1.3, wholly
// inside source 0, and gets weight 0.
AxisMap sharpBilinear(int sourceSize, int outputSize) {
    AxisMap m;
    if (sourceSize <= 0 || outputSize <= 0) return m;
    const int factor = std::max(1, (outputSize + sourceSize - 1) / sourceSize);
    const int enlarged = sourceSize * factor;
    m.first.resize(outputSize);
    m.weight.resize(outputSize);
    if (outputSize % sourceSize == 0) m.factor = outputSize / sourceSize;
    for (int o = 0; o < outputSize; ++o) {
        // The centre of output pixel o on the enlarged image, in its pixels.
        double s = (o + 0.5) * enlarged / outputSize - 0.5;
        // Keeps the outermost centres on the image, so that i and j are valid pixels.
        s = std::clamp(s, 0.0, static_cast<double>(enlarged - 1));
        int i = static_cast<int>(std::floor(s));
        int j = std::min(i + 1, enlarged - 1);
        int w = static_cast<int>(std::lround((s - i) * 256));
        int a = i / factor, b = j / factor;
        m.first[o] = a;
        m.weight[o] = static_cast<std::uint16_t>(a == b ? 0 : std::min(w, 256));
        // A fraction just under 1 rounds to 256; moving on to the next pixel spares the scalers a
        // second read.
        if (m.weight[o] == 256) { // all of the next pixel
            m.first[o] = b;
            m.weight[o] = 0;
        }
    }
    return m;
}

void scaleRows(const PixelImage& image, const AxisMap& xs, const AxisMap& ys, int y0, int y1,
               std::uint32_t* out, int pitch) {
    const std::size_t w = xs.first.size();
    // Two source rows already scaled across, with upperRow and lowerRow saying which they are; -1
    // matches no row.
    std::vector<std::uint32_t> upper(w), lower(w);
    int upperRow = -1, lowerRow = -1;
    auto row = [&](int r) {
        return image.pixels.data() + static_cast<std::size_t>(r) * image.width;
    };
    for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(ys.first.size())); ++y) {
        int a = ys.first[y];
        std::uint32_t* dest = out + static_cast<std::size_t>(y) * pitch;
        // Consecutive output rows mostly share their source rows.
        if (upperRow != a) {
            // Going down by one source row, the old lower row becomes the upper one and need not
            // be scaled again.
            if (lowerRow == a) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                scaleRow(row(a), image.width, xs, upper.data());
                upperRow = a;
            }
        }
        if (ys.weight[y] == 0) {
            std::memcpy(dest, upper.data(), w * 4);
            continue;
        }
        if (lowerRow != a + 1) {
            scaleRow(row(a + 1), image.width, xs, lower.data());
            lowerRow = a + 1;
        }
        for (std::size_t x = 0; x < w; ++x)
            dest[x] = mix(upper[x], lower[x], ys.weight[y]);
    }
}

std::vector<std::pair<int, int>> outputRuns(const std::vector<bool>& sourceRows,
                                            const AxisMap& ys) {
    std::vector<std::pair<int, int>> runs;
    const int n = static_cast<int>(ys.first.size());
    const int rows = static_cast<int>(sourceRows.size());
    for (int y = 0; y < n; ++y) {
        int a = ys.first[y];
        // An output row is affected by its second source row only if that has a weight. With 200
        // rows scaled to 500, source row 1 alone gives the run [2, 5), as output row 2 mixes rows
        // 0 and 1.
        bool dirty =
            (a < rows && sourceRows[a]) || (ys.weight[y] && a + 1 < rows && sourceRows[a + 1]);
        if (!dirty) continue;
        if (!runs.empty() && runs.back().second == y)
            runs.back().second = y + 1;
        else
            runs.emplace_back(y, y + 1);
    }
    return runs;
}

} // namespace zax
