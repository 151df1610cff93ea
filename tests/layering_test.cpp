// The engine's folders depend one way: each includes only the folders before
// it (base, video, sound, play, core, front); only the program flow calls
// up into the front end, whose menu calls the flow back, and the engine
// state lists the front end's records with all others. Hosts may use all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> layers = {"base", "video", "sound", "play", "core", "front"};

int rankOf(const std::string& folder) {
    auto it = std::find(layers.begin(), layers.end(), folder);
    return it == layers.end() ? -1 : static_cast<int>(it - layers.begin());
}

// Every include of src/ that goes against the order, as "file: include".
std::vector<std::string> upwardIncludes(const fs::path& src) {
    std::vector<std::string> found;
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/[^"]+")");
    for (const auto& folder : fs::directory_iterator(src)) {
        std::string name = folder.path().filename().string();
        if (!folder.is_directory() || name == "host") continue;
        int own = rankOf(name);
        for (const auto& file : fs::recursive_directory_iterator(folder.path())) {
            if (!file.is_regular_file()) continue;
            std::string where = name + "/" + file.path().filename().string();
            // Network play stands apart from the engine: it knows keys as
            // bytes and nothing of the game.
            if (name == "net") {
                std::ifstream in(file.path());
                std::smatch m;
                for (std::string line; std::getline(in, line);)
                    if (std::regex_search(line, m, include) && m[1] != "net")
                        found.push_back(where + ": " + line);
                continue;
            }
            if (own < 0) {
                found.push_back(where + ": a folder outside the order");
                break;
            }
            bool flow = name == "core" &&
                        (file.path().stem() == "flow" || file.path().stem() == "engine_state");
            std::ifstream in(file.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, include)) continue;
                int target = rankOf(m[1]);
                bool allowed = target <= own || (flow && m[1] == "front");
                if (target >= 0 && !allowed) found.push_back(where + ": " + line);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Layering, NoFolderOfTheEngineIncludesOneAboveIt) {
    EXPECT_EQ(upwardIncludes(fs::path(ZAX_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

// The scan itself, on small trees: it must see what it is there to catch.
TEST(Layering, TheScanFindsUpwardIncludesAndStrayFolders) {
    struct Case {
        const char* file;
        const char* text;
        bool upward;
    } cases[] = {
        {"video/screen.cpp", "#include \"base/files.h\"\n", false},
        {"video/screen.cpp", "#include \"core/flow.h\"\n", true},
        {"base/files.cpp", "  #  include \"video/screen.h\"\n", true},
        {"play/level.cpp", "#include <vector>\n#include \"sound/sound.h\"\n", false},
        {"sound/sound.cpp", "#include \"play/level.h\"\n", true},
        {"core/flow.cpp", "#include \"front/menu.h\"\n", false},
        {"core/ball.cpp", "#include \"front/menu.h\"\n", true},
        {"front/menu.cpp", "#include \"core/flow.h\"\n", false},
        {"host/main.cpp", "#include \"front/menu.h\"\n", false},
        {"extra/thing.cpp", "#include \"base/files.h\"\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.text);
        fixture::TempDir dir;
        fs::create_directories((dir.path / c.file).parent_path());
        dir.write(c.file, c.text);
        EXPECT_EQ(upwardIncludes(dir.path).size(), c.upward ? 1u : 0u);
    }
}

} // namespace
