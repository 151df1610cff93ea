#include "window_fixture.h"

#include <cstdlib>
#include <fstream>

namespace window {

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

Picture readPpm(const std::string& path) {
    Picture pic;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> pic.width >> pic.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255) return Picture{};
    pic.rgb.resize(static_cast<std::size_t>(pic.width) * pic.height * 3);
    in.read(reinterpret_cast<char*>(pic.rgb.data()), static_cast<std::streamsize>(pic.rgb.size()));
    if (!in) return Picture{};
    return pic;
}

const char* const stillFunction =
    "still() { prev=; for i in $(seq 1 80); do import -window root $1; "
    "m=$(convert $1 -format '%[fx:mean]' info:); "
    "if [ \"$m\" = \"$prev\" ] && awk -v m=$m 'BEGIN { exit !(m > 0.02) }'; then return; fi; "
    "prev=$m; sleep 0.2; done; }\n";

void Test::SetUp() {
    for (const char* tool : {"xvfb-run", "xauth", "xdotool", "import", "convert"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    fixture::writeGameFiles(game);
}

} // namespace window
