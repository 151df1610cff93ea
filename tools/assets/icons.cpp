/*
 * Builds one 64 x 64 master image from the game's sprites and turns it into a PNG for each listed
 * size. Drawing goes through the engine's shared screen, so whatever the frame buffer held is
 * lost; from there the pixels are lifted into floats, scaled from the master and written as bytes.
 * Colours stay premultiplied by alpha through the scaling and are divided out when the bytes are
 * made. The sprite store has to be filled before writeIcons runs.
 */
#include "icons.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "art.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax::art {

namespace {

constexpr int base = 64; // the icon as drawn, in game pixels

struct Rgba {
    std::vector<float> px; // premultiplied, 4 per pixel
    int size = 0;
};

// Blocks, the ball and a paddle on colour 0, which is left transparent.
Rgba drawIcon() {
    paintMainPicture(); // for the game's palette
    // The main picture still covers this corner, so it is wiped to 0 first; any pixel left at 0
    // turns transparent.
    fillRect(0, 0, base - 1, base - 1, 0);
    const std::array<int, 3> blocks = {11, 7, 5};
    for (int i = 0; i < 3; ++i)
        putSprite(2 + 20 * i, 4, sprites.blockSprites[blocks[i]]);
    putSprite(34, 31, sprites.ballSprite);
    putSprite(12, 50, sprites.paddle1Sprites[2]);
    // The floats start at zero, so a pixel skipped below is already transparent black.
    Rgba icon{std::vector<float>(base * base * 4), base};
    for (int y = 0; y < base; ++y)
        for (int x = 0; x < base; ++x) {
            int c = screen.frameBuffer[y * screenWidth + x];
            if (c == 0) continue;
            const Rgb& rgb = screen.palette[c];
            float* p = &icon.px[(y * base + x) * 4];
            // Palette parts run from 0 to 63. With alpha 1 the premultiplied colour equals the
            // plain one.
            p[0] = rgb.r / 63.0f, p[1] = rgb.g / 63.0f, p[2] = rgb.b / 63.0f, p[3] = 1;
        }
    return icon;
}

// Each target pixel averages the source area it covers: sharp pixels when
// enlarging by whole factors, smooth edges when shrinking.
Rgba resample(const Rgba& src, int size) {
    Rgba out{std::vector<float>(size * size * 4), size};
    double k = static_cast<double>(src.size) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::array<double, 4> sum{};
            double area = 0;
            // Shrinking to 48 gives k = 1.333, so target pixel 1 covers 1.333 to 2.667 and takes
            // source pixels 1 and 2 with weight 0.667 each. The test against src.size stops a
            // rounded-up last edge from reading past the image.
            for (int sy = static_cast<int>(y * k); sy < src.size && sy < (y + 1) * k; ++sy)
                for (int sx = static_cast<int>(x * k); sx < src.size && sx < (x + 1) * k; ++sx) {
                    double w =
                        (std::min<double>(sx + 1, (x + 1) * k) - std::max<double>(sx, x * k)) *
                        (std::min<double>(sy + 1, (y + 1) * k) - std::max<double>(sy, y * k));
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * src.px[(sy * src.size + sx) * 4 + c];
                    area += w;
                }
            for (int c = 0; c < 4; ++c)
                out.px[(y * size + x) * 4 + c] = static_cast<float>(sum[c] / area);
        }
    return out;
}

void writePngFile(const std::filesystem::path& file, const Rgba& icon) {
    std::vector<png_byte> rows(icon.size * icon.size * 4);
    for (std::size_t i = 0; i < rows.size(); i += 4) {
        float a = icon.px[i + 3];
        // Undoes the premultiplying: colour 0.4 at alpha 0.5 becomes 0.8 and is stored as 204. The
        // clamp catches quotients that rounding pushes above 1, which would overflow the byte.
        for (int c = 0; c < 3; ++c)
            rows[i + c] =
                static_cast<png_byte>(a > 0 ? std::min(1.0f, icon.px[i + c] / a) * 255 + 0.5f : 0);
        rows[i + 3] = static_cast<png_byte>(a * 255 + 0.5f);
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"),
                                                        std::fclose);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. The row buffer and the file handle exist
    // before this point, so the jump skips no destructor and the throw releases both.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + file.string());
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, icon.size, icon.size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < icon.size; ++y)
        png_write_row(png, &rows[y * icon.size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

} // namespace

void writeIcons(const std::filesystem::path& out) {
    Rgba icon = drawIcon();
    for (int size : iconSizes)
        writePngFile(out / ("zaxball-" + std::to_string(size) + ".png"), resample(icon, size));
}

} // namespace zax::art
