/*
 * Builds the small game that the tests run on and reads back what the program reports. A TempDir
 * owns a fresh directory for its lifetime; writeGameFiles fills it with art, pictures, settings,
 * one level and a score table, encoded by the game's own encoders. runScript then starts the
 * headless program on it, and readState turns a state file into a map. Tests rely on the exact
 * values written here, such as scores from 10 down to 1.
 */
#include "fixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "host/headless.h"
#include "video/images.h"

namespace fixture {

namespace {

std::vector<std::uint8_t> solidSprite(int w, int h, int colour) {
    return zax::encodeSpriteFile(
        zax::makeSprite(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, colour)));
}

} // namespace

TempDir::TempDir() {
    // One generator for the process, seeded once, so directories made in turn, or by test programs
    // running side by side, get different names.
    static std::mt19937_64 rng(std::random_device{}());
    path = std::filesystem::temp_directory_path() / ("zaxball-test-" + std::to_string(rng()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    // With an error code the removal does not throw, which in a destructor would end the test
    // program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void TempDir::write(const std::string& name, const std::string& text) const {
    // Binary keeps each \r\n as given. The temporary stream closes at the end of the statement, so
    // the file is complete on return. Directories within the name must exist already.
    std::ofstream(path / name, std::ios::binary) << text;
}

void TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(path / name);
}

std::string levelText(int wallStyle, const std::vector<int>& cells) {
    std::string text = std::to_string(wallStyle) + "\r\n";
    // Seven rows of 14; cells left out are 0, so {} gives a level without blocks.
    for (int i = 0; i < 98; ++i) {
        text += std::to_string(i < static_cast<int>(cells.size()) ? cells[i] : 0);
        text += (i % 14 == 13) ? "\r\n" : ",";
    }
    return text;
}

void writeGameFiles(const TempDir& dir) {
    const char* letters = "ABC";
    for (int i = 0; i < 3; ++i) {
        dir.write(std::string("PADDLE1") + letters[i] + ".BSG",
                  solidSprite(20 + 10 * i, 10, paddle1Colour));
        dir.write(std::string("PADDLE2") + letters[i] + ".BSG",
                  solidSprite(20 + 10 * i, 10, paddle2Colour));
    }
    dir.write("BALL.BSG", solidSprite(9, 9, ballColour));
    for (int n = 1; n <= 13; ++n)
        dir.write("BLOCK" + std::to_string(n) + ".BSG", solidSprite(20, 20, blockColour));
    dir.write("ENDPIC.BSG", solidSprite(40, 40, 3));
    std::array<std::uint8_t, 64000> picture{};
    for (int i = 0; i < 64000; ++i)
        picture[i] = (i % 320 < 40 && i / 320 < 10) ? 0 : 20 + (i / 320) % 8;
    dir.write("RETRO.FSI", zax::encodePictureFile(picture));
    dir.write("ZAXBALL.FSI", zax::encodePictureFile(picture));
    for (int i = 0; i < 7; ++i)
        dir.write("PREVIEW" + std::to_string(i) + ".FSI", zax::encodePictureFile(picture));
    dir.write("SETTINGS.CFG", "0.001\r\n0\r\n");
    // Row 2 counted from 0, every other column: indices 28, 30 and so on to 40, seven blocks.
    std::vector<int> cells(98, 0);
    for (int c = 0; c < 14; c += 2)
        cells[2 * 14 + c] = 1;
    dir.write("level1.zxb", levelText(1, cells));
    std::string highs;
    for (int i = 0; i < 10; ++i)
        highs += std::to_string(10 - i) + ",\"PLAYER" + std::to_string(i) + "\"\r\n";
    dir.write("HIGHS.DAT", highs);
}

int runScript(const TempDir& dir, const std::string& script, std::uint64_t seed) {
    // Kept apart from the game directory, and alive until the run has returned.
    TempDir scripts;
    scripts.write("run.script", script);
    zax::Options options;
    options.dir = dir.path.string();
    options.seed = seed;
    options.headless = true;
    options.script = (scripts.path / "run.script").string();
    return zax::runHeadless(options);
}

std::map<std::string, std::string> readState(const std::filesystem::path& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The key is the first six characters, the text what stands between the first bar and the
        // line's last character. In "row 14 |abc|" the bar is at 7 and the length 12, so 12 - 7 -
        // 2 = 3 characters are taken.
        if (line.rfind("row ", 0) == 0) {
            auto bar = line.find('|');
            values[line.substr(0, 6)] = line.substr(bar + 1, line.size() - bar - 2);
            continue;
        }
        auto space = line.find(' ');
        values[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return values;
}

} // namespace fixture
