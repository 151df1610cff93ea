// The engine knows nothing of the window system: no source of the game
// itself, nor of the hosts without a window, includes SDL or a header of
// the window host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

// The include lines of a file that bring in SDL, directly or through the
// window host's own headers.
std::vector<std::string> sdlIncludes(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    static const std::regex sdl(R"((^|/)SDL2?(/|_|\.h$)|^host/sdl/)");
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_search(line, m, include) && std::regex_search(m[1].str(), sdl))
            found.push_back(file.string() + ":" + std::to_string(n) + ": " + line);
    }
    return found;
}

TEST(EngineWithoutSdl, NoEngineOrHeadlessSourceIncludesSdl) {
    const fs::path root = ZAX_SOURCE_DIR;
    std::vector<std::string> offending;
    int scanned = 0;
    for (const char* dir :
         {"src/core", "src/play", "src/video", "src/sound", "src/front", "src/host"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            if (!entry.is_regular_file()) continue;
            std::string name = entry.path().filename().string();
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            // The window host itself, and the entry point that picks a host.
            if (entry.path().parent_path().filename() == "sdl" || name == "main.cpp") continue;
            ++scanned;
            auto found = sdlIncludes(entry.path());
            offending.insert(offending.end(), found.begin(), found.end());
        }
    }
    EXPECT_GT(scanned, 30);
    EXPECT_TRUE(offending.empty()) << [&] {
        std::string s;
        for (const auto& o : offending)
            s += o + "\n";
        return s;
    }();
}

TEST(EngineWithoutSdl, TheScanFindsSdlIncludes) {
    const fs::path file = fs::temp_directory_path() / "zaxball-no-sdl-probe.cpp";
    std::ofstream(file) << "#include <vector>\n"
                           "#include <SDL.h>\n"
                           "  #  include \"SDL2/SDL_audio.h\"\n"
                           "#include <SDL_events.h>\n"
                           "#include \"host/sdl/sdl_video.h\"\n"
                           "#include \"host/render.h\"\n"
                           "// #include <SDL.h> in a comment is not an include\n";
    auto found = sdlIncludes(file);
    fs::remove(file);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_NE(found[0].find(":2:"), std::string::npos);
    EXPECT_NE(found[3].find(":5:"), std::string::npos);
}

} // namespace
