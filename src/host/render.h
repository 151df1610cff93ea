#pragma once
// The screen as the display shows it: RGB pixels of the 320 x 200 picture
// through the palette, or the 80 x 25 text screen in cells of 8 x 16.
#include <cstdint>
#include <string>
#include <vector>

namespace zax {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3
};

// A 6-bit DAC level as the 8-bit level it shows.
inline std::uint8_t widenDac(std::uint8_t v) {
    return static_cast<std::uint8_t>((v & 63) << 2 | (v & 63) >> 4);
}

RgbImage renderScreen();
bool writePng(const std::string& path, const RgbImage& image, std::string& error);

} // namespace zax
