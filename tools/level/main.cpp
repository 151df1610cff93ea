// zaxball-level: checks level files for traps, rates and draws them.
//
//   zaxball-level check [--dir DIR] [--limit FRAMES] [--rally-times] [--sides] FILE...
//   zaxball-level rate [--dir DIR] [--serves N] [--seed S] [--json] [--no-player]
//                      [--idle] [--parked X|all] [--model NAME|all] [--games N]
//                      [--plot PNG] [--rally-cap FRAMES] FILE...
//     (--games plays N whole games, seeds S, S+1, ..., and counts player 1's
//     wins, a game still going after ten minutes failing the level; --parked
//     all the worst place; a rally still going after 100 s, or --rally-cap
//     frames, counts as lost)
//   zaxball-level render [--dir DIR] [--columns N] [--full] FILE... --out PNG
//     (each level with its traps' cycles drawn: endless rallies red, others yellow)
//   zaxball-level mend [--dir DIR] [--limit FRAMES] [--changes N] FILE... --out DIR
//   zaxball-level tune [--dir DIR] [--changes N] [--steps N] [--restarts N] [--near-serve]
//   [--rallies N] [--seed S]
//                      FILE... --out DIR
//     (few cell changes that keep the check passing while idle and parked
//     players lose, rallies end and a late follower still wins games; see
//     levellib/tune.h)
//   zaxball-level table [--dir DIR] [--base DIR] [--games N] [--serves N] [--step N] FILE...
//     (a markdown row per level: the check's longest rally, idle and parked
//     players' games (every --step places), each model's share and unfinished
//     rallies, the follower's games, the cells changed against the nearest
//     level in --base)
//   zaxball-level ways [--dir DIR] [--serve ne|se|sw|nw]... FILE...
//     (the cells by the four serves' ways until the ball first comes down to
//     paddle 1, "name column row" from 0, 0 at the top left block cell)
//   zaxball-level graft [--dir DIR] --from DONOR [--serve ne|se|sw|nw]... FILE... --out DIR
//     (the donor's cells by those ways copied in, in the level's own kinds;
//     --serve takes only the ways of the serves named)
//
// check follows the ball from every way it can leave a paddle row and finds
// traps: a ball that never reaches the other row, and endless rallies, loops
// that both paddles keep up for ever. --sides leaves out the endless rallies;
// --rally-times also measures how long the loops that do end last.
//
// --dir names the game directory whose sprites draw the levels; by default the
// level file's own directory when it holds them, else the game's own data
// (the build's game directory, or the installed one). Exit status: 0 all
// passed, 1 a level failed, 2 wrong use.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/game_state.h"
#include "core/flow.h"
#include "host/user_dirs.h"
#include "levellib/arena.h"
#include "levellib/check.h"
#include "levellib/mend.h"
#include "levellib/plot.h"
#include "levellib/rate.h"
#include "levellib/render.h"
#include "levellib/tune.h"

namespace {

namespace fs = std::filesystem;
using namespace zax;
using namespace zax::leveltool;

struct Options {
    std::string command;
    std::vector<fs::path> files;
    std::optional<fs::path> dir;
    std::optional<fs::path> out;
    std::optional<fs::path> donor; // graft: the level whose serve ways are copied
    // graft, ways: the serves whose ways count; all four unless some are named
    std::vector<BallDir> serveWays;
    int limit = 0; // 0: no limit on the longest path
    int columns = 5;
    bool fullSize = false;
    int serves = 200;
    int rallyCap = 7000; // rate: a rally still going after this many frames is unfinished
    unsigned seed = 1;
    bool json = false;
    bool noPlayer = false;
    bool idle = false;
    bool rallyTimes = false;
    bool sidesOnly = false;
    int games = 0;     // rate whole games instead of serves
    int parked = -2;   // -2 plays, -1 every place, else the place
    std::string model; // a player model by name, "all" for each

    std::optional<fs::path> plot;
    int changes = 8;
    std::optional<fs::path> base; // table: the levels changes are counted against
    int step = 1;                 // table: places a parked paddle is tried at
    int rallies = 240;            // tune: rallies of the standing-play run
    int steps = 500;              // tune: changes tried
    int restarts = 0;             // tune: random fields drawn first
    bool nearServe = false;       // tune: edits on the serve's ways only
    int proofGames = 0;           // tune: whole games that prove a field
};

constexpr double framesPerSecond = 70;

int usage() {
    std::fprintf(
        stderr,
        "usage: zaxball-level check [--dir DIR] [--limit FRAMES] [--rally-times] "
        "[--sides] FILE...\n"
        "       zaxball-level rate [--dir DIR] [--serves N] [--seed S] [--json] "
        "[--no-player] [--idle] [--parked X|all] [--model NAME|all] [--games N] [--plot PNG] "
        "[--rally-cap FRAMES] FILE...\n"
        "       zaxball-level mend [--dir DIR] [--limit FRAMES] [--changes N] "
        "FILE... --out DIR\n"
        "       zaxball-level render [--dir DIR] [--columns N] [--full] FILE... "
        "--out PNG\n"
        "       zaxball-level tune [--dir DIR] [--changes N] [--steps N] [--restarts N] [--rallies "
        "N] "
        "[--seed S] FILE... --out DIR\n"
        "       zaxball-level table [--dir DIR] [--base DIR] [--games N] [--serves N] "
        "[--step N] FILE...\n"
        "       zaxball-level ways [--dir DIR] [--serve ne|se|sw|nw]... FILE...\n"
        "       zaxball-level graft [--dir DIR] --from DONOR [--serve ne|se|sw|nw]... FILE... "
        "--out DIR\n");
    return 2;
}

std::optional<Options> parse(const std::vector<std::string>& args) {
    if (args.empty() ||
        (args[0] != "check" && args[0] != "render" && args[0] != "rate" && args[0] != "mend" &&
         args[0] != "tune" && args[0] != "table" && args[0] != "ways" && args[0] != "graft"))
        return std::nullopt;
    Options o;
    o.command = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        try {
            if (a == "--dir" && hasValue)
                o.dir = args[++i];
            else if (a == "--from" && hasValue && o.command == "graft")
                o.donor = args[++i];
            else if (a == "--serve" && hasValue && (o.command == "graft" || o.command == "ways")) {
                static const std::pair<const char*, BallDir> named[] = {{"ne", BallDir::northEast},
                                                                        {"se", BallDir::southEast},
                                                                        {"sw", BallDir::southWest},
                                                                        {"nw", BallDir::northWest}};
                const std::string& way = args[++i];
                auto it = std::find_if(std::begin(named), std::end(named),
                                       [&](const auto& n) { return way == n.first; });
                if (it == std::end(named)) return std::nullopt;
                o.serveWays.push_back(it->second);
            } else if (a == "--out" && hasValue &&
                       (o.command == "render" || o.command == "mend" || o.command == "tune" ||
                        o.command == "graft"))
                o.out = args[++i];
            else if (a == "--changes" && hasValue && (o.command == "mend" || o.command == "tune"))
                o.changes = std::stoi(args[++i]);
            else if (a == "--base" && hasValue && o.command == "table")
                o.base = args[++i];
            else if (a == "--step" && hasValue && o.command == "table")
                o.step = std::stoi(args[++i]);
            else if (a == "--games" && hasValue && o.command == "table")
                o.games = std::stoi(args[++i]);
            else if (a == "--serves" && hasValue && o.command == "table")
                o.serves = std::stoi(args[++i]);
            else if (a == "--steps" && hasValue && o.command == "tune")
                o.steps = std::stoi(args[++i]);
            else if (a == "--restarts" && hasValue && o.command == "tune")
                o.restarts = std::stoi(args[++i]);
            else if (a == "--near-serve" && o.command == "tune")
                o.nearServe = true;
            else if (a == "--proof" && hasValue && o.command == "tune")
                o.proofGames = std::stoi(args[++i]);
            else if (a == "--rallies" && hasValue && o.command == "tune")
                o.rallies = std::stoi(args[++i]);
            else if (a == "--limit" && hasValue && (o.command == "check" || o.command == "mend"))
                o.limit = std::stoi(args[++i]);
            else if (a == "--rally-times" && o.command == "check")
                o.rallyTimes = true;
            else if (a == "--sides" && o.command == "check")
                o.sidesOnly = true;
            else if (a == "--columns" && hasValue && o.command == "render")
                o.columns = std::stoi(args[++i]);
            else if (a == "--full" && o.command == "render")
                o.fullSize = true;
            else if (a == "--serves" && hasValue && o.command == "rate")
                o.serves = std::stoi(args[++i]);
            else if (a == "--seed" && hasValue && (o.command == "rate" || o.command == "tune"))
                o.seed = static_cast<unsigned>(std::stoul(args[++i]));
            else if (a == "--rally-cap" && hasValue && o.command == "rate")
                o.rallyCap = std::stoi(args[++i]);
            else if (a == "--json" && o.command == "rate")
                o.json = true;
            else if (a == "--no-player" && o.command == "rate")
                o.noPlayer = true;
            else if (a == "--idle" && o.command == "rate")
                o.idle = true;
            else if (a == "--games" && hasValue && o.command == "rate")
                o.games = std::stoi(args[++i]);
            else if (a == "--parked" && hasValue && o.command == "rate")
                o.parked = args[i + 1] == "all" ? (++i, -1) : std::stoi(args[++i]);
            else if (a == "--model" && hasValue && o.command == "rate")
                o.model = args[++i];
            else if (a == "--plot" && hasValue && o.command == "rate")
                o.plot = args[++i];
            else if (a.rfind("--", 0) == 0)
                return std::nullopt;
            else
                o.files.push_back(a);
        } catch (const std::logic_error&) {
            return std::nullopt;
        }
    }
    if (o.files.empty() || o.limit < 0 || o.columns < 1 || o.serves < 1 || o.rallyCap < 1 ||
        o.games < 0 || o.parked < -2 || o.parked > paddleHighestX)
        return std::nullopt;
    if (!o.model.empty() && o.model != "all" &&
        std::none_of(playerModels().begin(), playerModels().end(),
                     [&](const PlayerModel& m) { return o.model == m.name; }))
        return std::nullopt;
    if ((o.command == "render" || o.command == "mend" || o.command == "tune" ||
         o.command == "graft") &&
        !o.out)
        return std::nullopt;
    if (o.command == "graft" && !o.donor) return std::nullopt;
    if (o.serveWays.empty()) o.serveWays = allServeWays;
    if (o.command == "tune" && o.rallies < 1) return std::nullopt;
    if (o.command == "table" && (o.step < 1 || o.games < 0)) return std::nullopt;
    return o;
}

fs::path spriteDirFor(const Options& o) {
    if (o.dir) return *o.dir;
    fs::path own = o.files[0].parent_path().empty() ? fs::path(".") : o.files[0].parent_path();
    setGameDirectory(own);
    if (findGameFile("BLOCK1.BSG")) return own;
    fs::path shipped = shippedGameDir(currentExecutable());
    return shipped.empty() ? fs::path(ZAX_DEFAULT_GAME_DIR) : shipped;
}

std::string trapLine(const std::string& name, const Trap& t, int entryStates) {
    if (t.keepsTo == TrapSide::Both) {
        std::string line = name + ": FAIL: endless rally: both paddles keep it up";
        if (t.standingX >= 0)
            line += ", the worst kind: player 1 keeps it up standing still at x " +
                    std::to_string(t.standingX);
        return line + "; from " + describe(t.entry) + " the ball settles in a cycle of " +
               std::to_string(t.cycleFrames) + " frames through " + describe(t.point) + " (" +
               std::to_string(t.entries) + " of " + std::to_string(entryStates) +
               " entry states end in it)";
    }
    std::string line = name + ": FAIL: trap: from " + describe(t.entry) + " the ball ";
    if (t.keepsTo == TrapSide::Neither)
        line += "never reaches a paddle row; it loops every ";
    else
        line += std::string("never reaches the ") +
                (t.keepsTo == TrapSide::Top ? "bottom row; it keeps returning to the top paddle"
                                            : "top row; it keeps returning to the bottom paddle") +
                ", a cycle of ";
    line += std::to_string(t.cycleFrames) + " frames through " + describe(t.point) + " (" +
            std::to_string(t.entries) + " of " + std::to_string(entryStates) +
            " entry states end in it)";
    return line;
}

bool checkOne(const fs::path& file, int limit, bool rallyTimes, bool rallies, int& longest,
              std::string& longestName) {
    std::string name = file.filename().string();
    readLevelFile(file);
    drawLevelArena(levelNumberOf(file));
    CheckResult r = checkArena(-1, rallyTimes, rallies);
    bool ok = r.passed(limit);
    if (r.serveBlocked)
        std::printf("%s: FAIL: blocks overlap the serve square (154,94)-(163,103): %s\n",
                    name.c_str(), r.serveDetail.c_str());
    // The first trap of each kind, then how many more there are.
    std::size_t shown = 0;
    for (TrapSide side : {TrapSide::Top, TrapSide::Bottom, TrapSide::Neither, TrapSide::Both}) {
        auto t = std::find_if(r.traps.begin(), r.traps.end(),
                              [&](const Trap& trap) { return trap.keepsTo == side; });
        if (t == r.traps.end()) continue;
        std::printf("%s\n", trapLine(name, *t, r.entryStates).c_str());
        ++shown;
    }
    if (r.traps.size() > shown)
        std::printf("%s: FAIL: and %zu more traps (%d of %d entry states trapped)\n", name.c_str(),
                    r.traps.size() - shown, r.trappedEntries, r.entryStates);
    if (limit != 0 && r.longestFrames > limit)
        std::printf("%s: FAIL: the longest way from one paddle row to the other, %d frames from "
                    "%s, is over the limit of %d\n",
                    name.c_str(), r.longestFrames, describe(r.longestFrom).c_str(), limit);
    if (limit != 0 && r.serveFrames > limit)
        std::printf("%s: FAIL: the longest way from the serve, %d frames from %s, is over the "
                    "limit of %d\n",
                    name.c_str(), r.serveFrames, describe(r.serveFrom).c_str(), limit);
    if (ok)
        std::printf(
            "%s: ok: longest side to side %d frames from %s; serve %d frames; %d loops "
            "through both rows%s; %d entry states, %d nibbling\n",
            name.c_str(), r.longestFrames, describe(r.longestFrom).c_str(), r.serveFrames,
            r.rallyLoops,
            rallyTimes
                ? (", longest rally " + std::to_string(r.longestRallyFrames) + " frames").c_str()
                : "",
            r.entryStates, r.nibblingEntries);
    if (r.longestFrames > longest) {
        longest = r.longestFrames;
        longestName = name;
    }
    return ok;
}

int runCheck(const Options& o) {
    auto start = std::chrono::steady_clock::now();
    loadGameSprites(spriteDirFor(o));
    int passed = 0, failed = 0, longest = 0;
    std::string longestName;
    for (const auto& file : o.files) {
        try {
            (checkOne(file, o.limit, o.rallyTimes, !o.sidesOnly, longest, longestName) ? passed
                                                                                       : failed)++;
        } catch (const std::runtime_error& e) {
            std::printf("%s: FAIL: %s\n", file.filename().string().c_str(), e.what());
            ++failed;
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d passed, %d failed; longest side to side %d frames (%s); %.2f s\n", passed,
                failed, longest, longestName.c_str(), seconds);
    return failed == 0 ? 0 : 1;
}

LevelData levelNow() {
    return {levelGrid, game.wallStyle};
}

// A string as a JSON string's contents.
std::string jsonText(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void printRating(const std::string& name, const RateResult& r, bool json) {
    if (json)
        std::printf("{\"file\": \"%s\", \"serves\": %d, \"points1\": %d, \"points2\": %d, "
                    "\"unfinished\": %d, \"winShare\": %.4f, \"meanRallyFrames\": %.1f, "
                    "\"longestRallyFrames\": %d, \"longestServeFrames\": %d, "
                    "\"longestSideToSideFrames\": %d}\n",
                    jsonText(name).c_str(), r.serves, r.points1, r.points2, r.unfinished,
                    r.winShare, r.meanRallyFrames, r.longestRallyFrames, r.longestServeFrames,
                    r.longestSideToSideFrames);
    else
        std::printf("%-12s %5.2f %8.1f s %6d %6d %6d\n", name.c_str(), r.winShare,
                    r.meanRallyFrames / framesPerSecond, r.points1, r.points2, r.unfinished);
}

// Whole games: player 1's wins (at the worst place for --parked all).
int runGames(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    RateOptions options;
    options.seed = o.seed;
    options.idlePlayer = o.idle;
    std::vector<PlayerModel> models;
    for (const PlayerModel& m : playerModels())
        if (o.model == "all" || o.model == m.name) models.push_back(m);
    if (models.empty()) models.push_back(playerModels()[1]);
    int failed = 0;
    for (const auto& file : o.files) {
        std::string name = file.stem().string();
        readLevelFile(file);
        LevelData level = levelNow();
        std::vector<int> places;
        if (o.parked == -1) // every 4th place a paddle reaches
            for (int x = paddleLowestX; x <= paddleHighestX; x += 4)
                places.push_back(x);
        else
            places.push_back(o.parked >= 0 ? o.parked : -1);
        for (const PlayerModel& m : models) {
            applyModel(options, m);
            GameTally worst;
            int worstPlace = -1;
            for (int x : places) {
                options.parkedX = x;
                GameTally t = playGames(level, levelNumberOf(file), options, o.games);
                if (worst.games == 0 || t.won > worst.won ||
                    (t.won == worst.won && t.unfinished > worst.unfinished)) {
                    worst = t;
                    worstPlace = x;
                }
            }
            std::string who = o.idle ? "idle" : o.parked >= -1 ? "parked" : m.name;
            std::string at = o.parked >= -1 ? " at x " + std::to_string(worstPlace) : "";
            std::printf("%s %s%s: %d games, won %d, lost %d, unfinished %d, longest %.0f s\n",
                        name.c_str(), who.c_str(), at.c_str(), worst.games, worst.won, worst.lost,
                        worst.unfinished, worst.longestGameFrames / framesPerSecond);
            failed += worst.unfinished > 0;
            if (o.idle || o.parked >= -1) break;
        }
    }
    return failed == 0 ? 0 : 1;
}

// Every model on every level: one line per level, a picture with a line per model.
int runModels(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    std::vector<ModelLine> lines;
    for (const PlayerModel& m : playerModels())
        lines.push_back({m.name, {}});
    std::printf("%-10s", "level");
    for (const PlayerModel& m : playerModels())
        std::printf(" %18s", m.name);
    std::printf("\n");
    int failed = 0;
    for (const auto& file : o.files) {
        readLevelFile(file);
        LevelData level = levelNow();
        std::printf("%-10s", file.stem().string().c_str());
        for (std::size_t k = 0; k < playerModels().size(); ++k) {
            RateOptions options;
            options.serves = o.serves;
            options.seed = o.seed;
            options.rallyFrameCap = o.rallyCap;
            applyModel(options, playerModels()[k]);
            RateResult r = rateLevel(level, levelNumberOf(file), options);
            std::printf(" %12.2f open %d", r.winShare, r.unfinished);
            lines[k].winShare.push_back(r.winShare);
        }
        std::printf("\n");
    }
    if (o.plot) {
        std::string error;
        if (!writePng(o.plot->string(), modelPlot(lines), error)) throw std::runtime_error(error);
    }
    return failed == 0 ? 0 : 1;
}

int runRate(const Options& o) {
    if (o.games > 0) return runGames(o);
    if (o.model == "all") return runModels(o);
    loadGameSprites(spriteDirFor(o));
    RateOptions options;
    options.serves = o.serves;
    options.seed = o.seed;
    options.rallyFrameCap = o.rallyCap;
    options.noPlayer = o.noPlayer;
    options.idlePlayer = o.idle;
    if (o.parked >= 0) options.parkedX = o.parked;
    if (!o.model.empty() && o.model != "all")
        for (const PlayerModel& m : playerModels())
            if (o.model == m.name) applyModel(options, m);
    if (!o.json)
        std::printf("%-12s %5s %10s %6s %6s %6s\n", "level", "share", "mean rally", "won", "lost",
                    "open");
    std::vector<PlotEntry> plot;
    int failed = 0;
    for (const auto& file : o.files) {
        std::string name = file.stem().string();
        try {
            readLevelFile(file);
            RateResult r = rateLevel(levelNow(), levelNumberOf(file), options);
            printRating(name, r, o.json);
            plot.push_back({name, r.winShare, r.meanRallyFrames / framesPerSecond});
        } catch (const std::runtime_error& e) {
            if (o.json)
                std::printf("{\"file\": \"%s\", \"error\": \"%s\"}\n", jsonText(name).c_str(),
                            jsonText(e.what()).c_str());
            else
                std::printf("%s: FAIL: %s\n", name.c_str(), e.what());
            ++failed;
        }
    }
    if (o.plot) {
        std::string error;
        if (!writePng(o.plot->string(), ratingPlot(plot), error)) throw std::runtime_error(error);
    }
    return failed == 0 ? 0 : 1;
}

void writeLevelFile(const fs::path& file, const LevelData& level) {
    std::string out = std::to_string(level.wallStyle) + "\n";
    for (int row = firstBlockRow; row <= lastBlockRow; ++row) {
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column) {
            char cell[8];
            std::snprintf(cell, sizeof cell, "%s%2d", column == firstBlockColumn ? "" : " ",
                          level.grid.at(column, row));
            out += cell;
        }
        out += "\n";
    }
    // The level's own folder is where it is written back.
    addOwnFolder(file.parent_path().empty() ? fs::path(".") : file.parent_path());
    std::string error;
    if (!replaceWholeFile(file, out, error)) throw std::runtime_error(error);
}

int runMend(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    int failed = 0;
    for (const auto& file : o.files) {
        std::string name = file.filename().string();
        readLevelFile(file);
        LevelData level = levelNow();
        MendResult m = mendLevel(level, levelNumberOf(file), o.limit, o.changes);
        std::string changes = describe(m.changes);
        std::printf("%s: %s after %zu changes:%s; longest side to side %d frames, serve %d\n",
                    name.c_str(), m.passed ? "passes" : "FAILS", m.changes.size(), changes.c_str(),
                    m.check.longestFrames, m.check.serveFrames);
        writeLevelFile(*o.out / name, level);
        failed += !m.passed;
    }
    return failed == 0 ? 0 : 1;
}

std::string scoreText(const TuneScore& s) {
    char text[200];
    if (!s.checked)
        std::snprintf(text, sizeof text, "check fails (%d trapped)", s.trapped);
    else
        std::snprintf(text, sizeof text,
                      "idle %.4f, standing %.4f at x %d, long %.3f, follow share %.2f game %.2f, "
                      "longest rally %.0f s, "
                      "penalty %.3f",
                      s.idleGame, s.standingGame, s.standingX, s.longShare, s.followShare,
                      s.followGame, s.longestRallySeconds, s.penalty);
    std::string out = text;
    if (s.proved)
        out += "; played: idle won " + std::to_string(s.idleWon) + ", parked " +
               std::to_string(s.parkedWon) + " at x " + std::to_string(s.parkedX) +
               ", follow-0.25s " + std::to_string(s.followWon) + ", unfinished " +
               std::to_string(s.unfinished);
    return out;
}

void tuneStep(const TuneScore& s, const std::vector<BlockChange>& edit) {
    std::fprintf(stderr, "  step%s: %s\n", describe(edit).c_str(), scoreText(s).c_str());
}

// The cells by the four serves' ways, one "column row" a line in the
// file's own numbering: what a field must share with another to serve alike.
int runWays(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    for (const auto& file : o.files) {
        readLevelFile(file);
        for (const auto& [column, row] :
             serveWayCells(levelNow(), levelNumberOf(file), o.serveWays))
            std::printf("%s %d %d\n", file.filename().string().c_str(), column - firstBlockColumn,
                        row - firstBlockRow);
    }
    return 0;
}

// The donor's cells by its serve ways, played as each level's own number,
// copied into the level: the four serves then go as on the donor until the
// ball first comes down to paddle 1, and no block there sends it back up
// past a computer that has turned away. The level keeps its own look: a
// block it had stays of its kind, a new one is of its most common kind, and
// a level symmetric left to right gets each change mirrored where the
// mirror cell is not on a way itself.
int runGraft(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    readLevelFile(*o.donor);
    const LevelData donor = levelNow();
    for (const auto& file : o.files) {
        readLevelFile(file);
        const LevelData original = levelNow();
        LevelData level = original;
        const bool mirrored = symmetric(original);
        const int kind = commonKind(original);
        const auto ways = serveWayCells(donor, levelNumberOf(file), o.serveWays);
        auto set = [&](int column, int row, bool block) {
            int had = original.grid.at(column, row);
            level.grid.at(column, row) = !block ? 0 : had != 0 ? had : kind;
        };
        for (const auto& [column, row] : ways) {
            bool block = donor.grid.at(column, row) != 0;
            set(column, row, block);
            if (mirrored && !ways.count({17 - column, row})) set(17 - column, row, block);
        }
        const std::vector<BlockChange> changes = differences(original, level);
        std::printf("%s: %zu cells from %s%s:%s\n", file.filename().string().c_str(),
                    changes.size(), o.donor->filename().string().c_str(),
                    mirrored && !symmetric(level) ? " (no longer symmetric)" : "",
                    describe(changes).c_str());
        writeLevelFile(*o.out / file.filename(), level);
    }
    return 0;
}

int runTune(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    TuneOptions options;
    options.maxChanges = o.changes;
    options.rallies = o.rallies;
    options.steps = o.steps;
    options.restarts = o.restarts;
    options.nearServe = o.nearServe;
    options.proofGames = o.proofGames;
    if (o.seed != 1) options.seed = o.seed;
    int failed = 0;
    for (const auto& file : o.files) {
        auto start = std::chrono::steady_clock::now();
        std::string name = file.filename().string();
        readLevelFile(file);
        LevelData level = levelNow();
        TuneResult t = tuneLevel(level, levelNumberOf(file), options, tuneStep);
        std::string changes = describe(t.changes);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "%s: %s after %zu cells:%s\n  before: %s\n  after:  %s\n  (%d scored, %.0f s)\n",
            name.c_str(), t.after.penalty == 0 ? "meets the targets" : "SHORT", t.changes.size(),
            changes.c_str(), scoreText(t.before).c_str(), scoreText(t.after).c_str(), t.tried,
            seconds);
        std::fflush(stdout);
        writeLevelFile(*o.out / name, level);
        failed += t.after.penalty > 0;
    }
    return failed == 0 ? 0 : 1;
}

// The level files of a folder, read as levels.
std::vector<std::pair<std::string, LevelData>> levelsIn(const fs::path& dir) {
    std::vector<std::pair<std::string, LevelData>> out;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(dir, e)) {
        if (entry.path().extension() != ".zxb") continue;
        try {
            readLevelFile(entry.path());
            out.push_back({entry.path().stem().string(), levelNow()});
        } catch (const std::runtime_error&) {
        }
    }
    return out;
}

int cellsApart(const LevelData& a, const LevelData& b) {
    int n = a.wallStyle != b.wallStyle;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row)
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column)
            n += a.grid.at(column, row) != b.grid.at(column, row);
    return n;
}

// One markdown row a level: the check's longest rally, whole games of an
// idle player and of one parked at every place, each model's share of
// points and unfinished rallies, and the cells changed against the nearest
// level of --base.
int runTable(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    int games = o.games > 0 ? o.games : 200;
    std::vector<std::pair<std::string, LevelData>> base;
    if (o.base) base = levelsIn(*o.base);
    std::printf("| level | longest rally (check) | idle won | parked won, worst (x) |");
    for (const PlayerModel& m : playerModels())
        std::printf(" %s share (open) |", m.name);
    std::printf(" follow-0.25s games won | cells changed |\n|---|---|---|---|");
    for (std::size_t k = 0; k < playerModels().size(); ++k)
        std::printf("---|");
    std::printf("---|---|\n");
    int failed = 0;
    for (const auto& file : o.files) {
        std::string name = file.stem().string();
        readLevelFile(file);
        LevelData level = levelNow();
        int number = levelNumberOf(file);
        drawLevelArena(number);
        CheckResult check = checkArena(-1, true, true);
        bool ok = check.passed(campaignLimitFrames);
        RateOptions options;
        options.seed = o.seed;
        options.idlePlayer = true;
        GameTally idle = playGames(level, number, options, games);
        options.idlePlayer = false;
        GameTally worst;
        int worstX = paddleLowestX;
        for (int x = paddleLowestX; x <= paddleHighestX; x += o.step) {
            options.parkedX = x;
            GameTally t = playGames(level, number, options, games);
            if (worst.games == 0 || t.won > worst.won) {
                worst = t;
                worstX = x;
            }
        }
        options.parkedX = -1;
        std::printf("| %s | %s | %d/%d | %d/%d (x %d) |", name.c_str(),
                    ok ? (std::to_string(check.longestRallyFrames / 70) + " s").c_str() : "FAILS",
                    idle.won, idle.games, worst.won, worst.games, worstX);
        int open = idle.unfinished + worst.unfinished;
        for (const PlayerModel& m : playerModels()) {
            RateOptions r;
            r.serves = o.serves;
            r.seed = o.seed;
            applyModel(r, m);
            RateResult rated = rateLevel(level, number, r);
            std::printf(" %.2f (%d) |", rated.winShare, rated.unfinished);
            open += rated.unfinished;
        }
        applyModel(options, playerModels()[1]);
        GameTally follow = playGames(level, number, options, games);
        open += follow.unfinished;
        std::string changed = "-";
        int fewest = 1000;
        for (const auto& [baseName, b] : base) {
            int n = cellsApart(level, b);
            if (n < fewest) {
                fewest = n;
                changed = std::to_string(n) + " (" + baseName + ")";
            }
        }
        std::printf(" %d/%d | %s |\n", follow.won, follow.games, changed.c_str());
        std::fflush(stdout);
        failed += !ok || open > 0;
    }
    return failed == 0 ? 0 : 1;
}

int runRender(const Options& o) {
    loadGameSprites(spriteDirFor(o));
    std::vector<SheetEntry> entries;
    for (const auto& file : o.files) {
        readLevelFile(file);
        drawLevelArena(levelNumberOf(file));
        CheckResult check = checkArena();
        RgbImage picture = levelPicture(levelNumberOf(file));
        std::vector<std::vector<std::pair<int, int>>> endless, others;
        for (const Trap& t : check.traps)
            (t.keepsTo == TrapSide::Both ? endless : others).push_back(t.path);
        drawTraps(picture, endless, others);
        entries.push_back({file.stem().string(), picture});
    }
    RgbImage image =
        entries.size() == 1 ? entries[0].picture : levelSheet(entries, o.columns, o.fullSize);
    std::string error;
    if (!writePng(o.out->string(), image, error)) throw std::runtime_error(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) return usage();
    try {
        resetGame();
        if (options->command == "check") return runCheck(*options);
        if (options->command == "rate") return runRate(*options);
        if (options->command == "mend") return runMend(*options);
        if (options->command == "tune") return runTune(*options);
        if (options->command == "table") return runTable(*options);
        if (options->command == "ways") return runWays(*options);
        if (options->command == "graft") return runGraft(*options);
        return runRender(*options);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "zaxball-level: %s\n", e.what());
        return 1;
    }
}
