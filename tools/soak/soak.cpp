// The whole game on random keys, run after run, on a virtual clock, until a
// number of frames have been shown; every menu choice must have been taken.
// The sound chip's writes go to the headless host as a program run without
// --wav sets it up. With --rss-margin it also fails when the resident memory at the end lies
// more than that many megabytes above what it was once the game had warmed
// up: a long run must not grow.
//
//   zaxball-soak --dir GAME_DIR [--frames N] [--seed S] [--rss-margin MB]
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "base/errors.h"
#include "base/game_state.h"
#include "base/host.h"
#include "base/keyboard.h"
#include "host/demo.h"
#include "host/headless.h"
#include "video/screen.h"

namespace {

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The sound chip's writes go where a headless program run puts them.
zax::HeadlessHost soundSink(zax::Script{});

// Keys as a player mashing the keyboard would type them: the paddles and
// the menu most, the rest of the keyboard now and then. Quitting (6) and
// Esc come rarely enough for games and the name entry to run their course.
zax::KeyPress randomKey(std::mt19937_64& rng) {
    static const zax::KeyPress common[] = {{'a', 30}, {'d', 32}, {'s', 31}, {0, 75},   {0, 77},
                                           {0, 80},   {'1', 2},  {'2', 3},  {'3', 4},  {'4', 5},
                                           {'5', 6},  {13, 28},  {' ', 57}, {'p', 25}, {8, 14},
                                           {'l', 38}, {'e', 18}, {'v', 47}, {'7', 8},  {'9', 10}};
    std::uniform_int_distribution<int> pick(0, 999);
    int r = pick(rng);
    if (r < 4) return {'6', 7};
    if (r < 12) return {27, 1};
    if (r < 30) return {static_cast<std::uint8_t>(pick(rng) % 256), 0};
    return common[r % (sizeof common / sizeof common[0])];
}

struct SoakHost final : zax::Host {
    std::mt19937_64 rng;
    double t = 0, nextKey = 0;
    long frames = 0, target = 0, warmFrames = 20000;
    long warmRss = 0;
    std::array<long, 7> menuChoices{};

    explicit SoakHost(std::uint64_t seed) : rng(seed) {}
    double now() override { return t; }
    void sleepUntil(double until) override {
        while (t < until)
            advance(std::min(until, nextKey));
    }
    void idle() override { advance(t + 0.001); }
    void present() override {
        if (++frames == warmFrames) warmRss = residentKilobytes();
        if (frames >= target) throw zax::ProgramExit{0};
    }
    void portWrite(std::uint16_t port, std::uint8_t value) override {
        soundSink.portWrite(port, value);
    }
    void keyTaken(long, zax::KeyPress key) override {
        if (zax::program.gameMode == zax::GameMode::twoPlayers && key.code >= '1' &&
            key.code <= '6')
            ++menuChoices[key.code - '0'];
    }
    void advance(double to) {
        t = to;
        while (nextKey <= t) {
            zax::pushKey(randomKey(rng));
            nextKey += std::exponential_distribution<double>(4.0)(rng);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string dir;
    long frames = 1'000'000;
    std::uint64_t seed = 1;
    double rssMargin = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--dir")
            dir = v;
        else if (a == "--frames")
            frames = std::atol(v.c_str());
        else if (a == "--seed")
            seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--rss-margin")
            rssMargin = std::atof(v.c_str());
        else {
            std::cerr << "zaxball-soak: unknown option " << a << "\n";
            return 2;
        }
    }
    if (dir.empty() || frames <= 0) {
        std::cerr
            << "usage: zaxball-soak --dir GAME_DIR [--frames N] [--seed S] [--rss-margin MB]\n";
        return 2;
    }
    // A copy, so that the table the runs rewrite is not the build's.
    auto work =
        std::filesystem::temp_directory_path() / ("zaxball-soak-" + std::to_string(::getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::copy(dir, work, std::filesystem::copy_options::recursive);
    std::cerr.setstate(std::ios::badbit); // the game's own messages, run after run

    auto start = std::chrono::steady_clock::now();
    SoakHost host(seed);
    host.target = frames;
    long runs = 0;
    int status = 0;
    while (host.frames < frames) {
        zax::Options options;
        options.dir = work.string();
        options.seed = seed + static_cast<std::uint64_t>(runs);
        options.headless = true;
        zax::configureHeadlessHost(soundSink, options);
        status = zax::runGame(host, options);
        ++runs;
        // A fatal screen is a finding: the data are the build's own.
        if (status != 0 && host.frames < frames) break;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long endRss = residentKilobytes();
    std::filesystem::remove_all(work);

    std::printf("frames %ld\nruns %ld\nvirtual_seconds %.0f\nseconds %.1f\n", host.frames, runs,
                host.t, seconds);
    std::printf("rss_after_warmup_kb %ld\nrss_end_kb %ld\n", host.warmRss, endRss);
    std::printf("menu_choices");
    for (int c = 1; c <= 6; ++c)
        std::printf(" %d:%ld", c, host.menuChoices[c]);
    std::printf("\n");
    bool ok = true;
    if (status != 0 && host.frames < frames) {
        std::printf("FAIL: run %ld ended with status %d\n", runs, status);
        ok = false;
    }
    for (int c = 1; c <= 6; ++c)
        if (host.menuChoices[c] == 0) {
            std::printf("FAIL: menu choice %d never taken\n", c);
            ok = false;
        }
    if (rssMargin >= 0 && endRss - host.warmRss > rssMargin * 1024) {
        std::printf("FAIL: resident memory grew by %ld kB (margin %.1f MB)\n",
                    endRss - host.warmRss, rssMargin);
        ok = false;
    }
    return ok ? 0 : 1;
}
