#pragma once
// Running pieces of the front end in-process on the headless host: a game
// directory, a script of keys and states, and the screen read back.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/game_state.h"
#include "base/host.h"
#include "base/random.h"
#include "core/flow.h"
#include "fixture.h"
#include "host/headless.h"
#include "host/script.h"
#include "video/delay.h"
#include "video/font.h"
#include "video/images.h"
#include "video/screen.h"

namespace front {

using Table = std::vector<std::pair<int, std::string>>;

// HIGHS.DAT in the written form.
inline std::string highsText(const Table& entries) {
    std::string text;
    for (const auto& [wins, name] : entries)
        text += std::to_string(wins) + ",\"" + name + "\"\r\n";
    return text;
}

inline Table tableOf(std::vector<int> wins) {
    Table t;
    for (std::size_t i = 0; i < wins.size(); ++i)
        t.emplace_back(wins[i], "P" + std::to_string(i + 1));
    return t;
}

// What writeGameFiles puts in HIGHS.DAT.
inline std::string fixtureHighs() {
    return highsText({{10, "PLAYER0"},
                      {9, "PLAYER1"},
                      {8, "PLAYER2"},
                      {7, "PLAYER3"},
                      {6, "PLAYER4"},
                      {5, "PLAYER5"},
                      {4, "PLAYER6"},
                      {3, "PLAYER7"},
                      {2, "PLAYER8"},
                      {1, "PLAYER9"}});
}

// The characters of `text` from a 1-based column of a screen row.
inline std::string at(const std::string& row, int column, std::size_t length) {
    return row.substr(static_cast<std::size_t>(column - 1), length);
}

// The letter a block of type t shows in its top-left text cell: 'a' + t.
inline char blockMark(int type) {
    return static_cast<char>('a' + type);
}

// Block sprites 3 to 13 whose top-left 8 x 8 cell shows blockMark(type), so
// the screen read back as text tells which block stands where.
inline void writeMarkedBlocks(const fixture::TempDir& dir) {
    for (int type = 3; type <= 13; ++type) {
        std::vector<std::uint8_t> pixels(20 * 20, 0);
        const unsigned char* glyph = zax::glyphFor(static_cast<unsigned char>(blockMark(type)));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y] & (0x80 >> x)) pixels[y * 20 + x] = 7;
        for (int y = 10; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                pixels[y * 20 + x] = 7;
        dir.write("BLOCK" + std::to_string(type) + ".BSG",
                  zax::encodeSpriteFile(zax::makeSprite(20, 20, pixels)));
    }
}

// A whole headless run of the program, built line by line.
struct ScriptRun {
    ScriptRun() { fixture::writeGameFiles(dir); }
    ScriptRun& add(const std::string& line) {
        script += line + "\n";
        return *this;
    }
    // "at T state NAME" with the file in the game directory.
    ScriptRun& stateAt(double t, const std::string& name) {
        return add("at " + std::to_string(t) + " state " + (dir.path / name).string());
    }
    // "after T state NAME": T seconds after the line before.
    ScriptRun& stateAfter(double t, const std::string& name) {
        return add("after " + std::to_string(t) + " state " + (dir.path / name).string());
    }
    int run(std::uint64_t seed = 1) { return fixture::runScript(dir, script, seed); }
    std::map<std::string, std::string> state(const std::string& name) const {
        return fixture::readState(dir.path / name);
    }
    bool has(const std::string& name) const { return dir.exists(name); }
    fixture::TempDir dir;
    std::string script;
};

// One in-process run: the headless host with a script, the game directory,
// the graphics screen with the sprites loaded, a calibrated delay.
struct Session {
    explicit Session(const fixture::TempDir& dir, const std::string& scriptText,
                     bool graphics = true)
        : host(parse(scriptText)) {
        zax::resetGame();
        zax::setGameDirectory(dir.path);
        zax::setHost(&host);
        zax::seedRandom(7);
        zax::program.startupStage = zax::StartupStage::started;
        zax::delayTimer.delayUnit = zax::calibrateDelay();
        if (graphics) {
            zax::setGraphicsMode();
            zax::loadSprites();
            zax::settings.soundOn = 0;
        }
    }
    ~Session() { zax::setHost(nullptr); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs `body`; the exit status when the program ended inside it, else -1.
    int run(const std::function<void()>& body) {
        try {
            body();
        } catch (const zax::ProgramExit& exit) {
            return exit.status;
        }
        return -1;
    }

    static zax::Script parse(const std::string& text) {
        std::string error;
        zax::Script s = zax::parseScript(text, error);
        if (!error.empty()) throw std::runtime_error(error);
        return s;
    }

    zax::HeadlessHost host;
};

inline std::vector<std::string> rows() {
    return zax::screenTextRows();
}
inline std::string row(int r) {
    return zax::screenTextRows()[static_cast<std::size_t>(r - 1)];
}

// The one ink colour of a text cell (0 when empty or mixed).
inline int cellColour(int row, int column) {
    int ink = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int p = zax::getPixel((column - 1) * 8 + x, (row - 1) * 8 + y);
            if (p == 0) continue;
            if (ink != 0 && p != ink) return 0;
            ink = p;
        }
    return ink;
}

// The key of a screen row in a state file: "row 07".
inline std::string rowKey(int r) {
    char key[16];
    std::snprintf(key, sizeof key, "row %02d", r);
    return key;
}

// A state file taken by a script, read back.
inline std::map<std::string, std::string> state(const fixture::TempDir& dir,
                                                const std::string& name) {
    return fixture::readState(dir.path / name);
}

} // namespace front
