// PNG files of the screen, apart from the rendering so that a host without
// libpng (the browser) can still render.
#include <png.h>

#include <cstdio>
#include <memory>

#include "host/render.h"

namespace zax {

namespace {

// libpng reports failure by longjmp: nothing but arguments lives in this
// frame, so no local can be clobbered on the way back.
bool encode(png_structp png, png_infop info, FILE* file, const RgbImage& image) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool writePng(const std::string& path, const RgbImage& image, std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = "out of memory writing " + path;
        return false;
    }
    bool written = encode(png, info, file.get(), image);
    png_destroy_write_struct(&png, &info);
    // A full disk shows only when the buffered tail goes out.
    if (written && (std::fflush(file.get()) != 0 || std::ferror(file.get()))) written = false;
    if (!written) error = "failed writing " + path;
    return written;
}

} // namespace zax
