// The quick menu in a real window on a virtual X display: opened by F1, the
// mouse and a pad, drawn over a game that stands still meanwhile, moving
// player 1's keys and turning the sound down and off, measured in the
// audio device's output (SDL's disk driver writes it to a file). Every step
// waits for what it needs: the menu on the display, a line in a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "host/demo.h"
#include "host/quick_menu.h"
#include "program_run.h"
#include "window_fixture.h"

namespace window_quick_menu_test {

// Shell functions over the shared window helpers: `menu on|off` waits
// until the window shows the quick menu's box (its white border and blue
// inside where the main page puts them on a window at scale 2 with square
// pixels), or no longer does; `moving` until two photographs in a row
// differ (the ball in flight); `waitsize FILE N` until FILE has N bytes;
// `firstsound FILE` until FILE holds a sound, printing where it starts.
std::string helpers() {
    zax::QuickMenu menu;
    zax::OverlayLayout l = zax::layoutOverlay(menu.box(zax::WindowPrefs{}));
    std::ostringstream s;
    s << "px() { convert \"$1\" -crop 1x1+$2+$3 +repage -depth 8 txt:- | tail -1 | "
         "grep -o '#[0-9A-F]\\{6\\}'; }\n"
      << "boxed() { photo $win m && [ \"$(px m.ppm " << l.x * 2 + 1 << " " << l.y * 2 + 1
      << ")$(px m.ppm " << l.x * 2 + 5 << " " << l.y * 2 + 5 << ")\" = '#FFFFFF#0000AA' ]; }\n"
      << "unboxed() { ! boxed; }\n"
      << "menu() { if [ $1 = on ]; then waiton boxed; else waiton unboxed; fi; }\n"
      << "movedonce() { photo $win mv1 && photo $win mv2 && ! cmp -s mv1.ppm mv2.ppm; }\n"
      << "moving() { waiton movedonce; }\n"
      << "size() { stat -c %s \"$1\" 2>/dev/null || echo 0; }\n"
      << "atleast() { [ $(size \"$1\") -ge $2 ]; }\n"
      << "waitsize() { waiton atleast \"$1\" $2; }\n"
      << "soundat() { cmp \"$1\" /dev/zero 2>/dev/null | sed -n 's/.*byte \\([0-9]*\\).*/\\1/p'; "
         "}\n"
      << "sounding() { [ -n \"$(soundat \"$1\")\" ]; }\n"
      << "firstsound() { waiton sounding \"$1\"; echo $(($(soundat \"$1\") - 1)); }\n";
    return s.str();
}

class QuickMenuWindow : public window::Test {
  protected:
    std::string gameDir;
    void SetUp() override {
        window::Test::SetUp();
        if (IsSkipped()) return;
        gameDir = game.path.string();
    }
    // The game with `options`, driven by `steps` on an 800 x 600 display
    // without a window manager, with a scripted pad; its status in
    // status.txt.
    int play(const std::string& options, const std::string& steps, const std::string& audio = "") {
        std::ostringstream script;
        script << helpers() << "limit=60\n"
               << "export ZAXBALL_TEST_PAD=\"$PWD/pad.txt\"; : >pad.txt\n"
               << audio << "'" << ZAX_GAME_EXE << "' --dir '" << gameDir << "' " << options
               << " >out.txt 2>err.txt &\n"
               << "pid=$!\n"
               << "trap 'kill $pid 2>/dev/null' EXIT\n"
               << "waitwindow '^Zaxball$'\n"
               << steps << "\n"
               << "wait $pid; echo $? >status.txt\n";
        return drive(script.str(), "800x600x24", 150);
    }
    std::vector<zax::DemoKey> demoKeys(const std::string& name) {
        zax::Demo demo;
        std::string error;
        EXPECT_TRUE(zax::readDemoFile(file(name), demo, error)) << error;
        return demo.keys;
    }
    // The demo replayed headless: its end state.
    std::map<std::string, std::string> replay(const std::string& name) {
        auto r = program::run({ZAX_GAME_EXE, "--dir", gameDir, "--headless", "--play", file(name),
                               "--end-state", file("replayed.txt")},
                              {}, "", 120);
        EXPECT_EQ(r.status, 0) << r.err;
        return fixture::readState(work.path / "replayed.txt");
    }
};

std::string codes(const std::vector<zax::DemoKey>& keys) {
    std::string s;
    for (const auto& k : keys)
        s += (k.key.code ? std::to_string(k.key.code) : "x" + std::to_string(k.key.scan)) + " ";
    return s;
}

// Where a line of the main page is on a window at scale 2 with square
// pixels (the picture fills it, 640 x 400), as xdotool's arguments.
std::string lineAt(const std::string& start) {
    zax::QuickMenu menu;
    zax::WindowPrefs prefs;
    zax::OverlayBox box = menu.box(prefs);
    zax::OverlayLayout l = zax::layoutOverlay(box);
    for (std::size_t i = 0; i < box.lines.size(); ++i)
        if (box.lines[i].text.rfind(start, 0) == 0)
            return std::to_string((l.textX + 8) * 2) + " " +
                   std::to_string((l.firstLineY + static_cast<int>(i) * zax::overlayLinePitch + 5) *
                                  2);
    ADD_FAILURE() << "no line " << start;
    return "0 0";
}

// F1, the mouse and a pad open and work the menu; the game's clock stands
// still while it is open, so the demo of the run holds only the game's
// keys and replays to the window's own end.
TEST_F(QuickMenuWindow, KeysMouseAndPadWorkItAndTheGameStandsStill) {
    std::string cfg = (game.path / zax::windowPrefsFileName).string();
    std::ostringstream steps;
    steps << "waitprompt s\n"
          << "xdotool key F1; menu on; xdotool key Escape; menu off\n"
          << "send run.demo space; waitmenu s\n"
          // The mouse: the right button opens, a click on a line chooses it.
          << "xdotool mousemove --window $win " << lineAt("Resume") << " click 3; menu on\n"
          << "xdotool mousemove --window $win " << lineAt("Sound") << " click 1\n"
          << "waitline 'sound no' '" << cfg << "'\n"
          << "xdotool mousemove --window $win " << lineAt("Resume")
          << " click 1; menu off\n"
          // The pad: Guide opens, the d-pad and A choose, B closes.
          << "printf 'press guide\\nrelease guide\\n' >>pad.txt; menu on\n"
          << "printf 'press dpdown\\nrelease dpdown\\npress a\\nrelease a\\n' >>pad.txt\n"
          << "waitline 'sound yes' '" << cfg << "'\n"
          << "printf 'press b\\nrelease b\\n' >>pad.txt; menu off\n"
          // A rally, held for a second of the menu's.
          << "send run.demo 2; moving\n"
          << "d0=$(date +%s.%N); send run.demo d\n"
          << "xdotool key F1; menu on; m0=$(date +%s.%N); photo $win held1\n"
          << "while awk -v a=$m0 -v b=$(date +%s.%N) 'BEGIN { exit !(b - a < 1.2) }'; do "
             "photo $win held2; done\n"
          // The game so far as a demo, and the picture without the menu.
          << "xdotool key Up Up Up Return; waitline end '" << gameDir << "/zaxball-0001.demo'\n"
          << "xdotool key Down Return; waitline 'screenshot' out.txt\n"
          << "m1=$(date +%s.%N); xdotool key Escape; menu off\n"
          << "send run.demo a; d1=$(date +%s.%N)\n"
          << "echo $d0 $m0 $m1 $d1 >times.txt\n"
          << "send run.demo Escape\n"
          << "kill -TERM $pid";
    ASSERT_EQ(
        play("--scale 2 --no-aspect --seed 3 --record run.demo --end-state end.txt", steps.str()),
        0)
        << work.read("drive.txt") << work.read("err.txt");
    ASSERT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");

    // While the menu was open nothing moved.
    std::string held1 = work.read("held1.ppm");
    ASSERT_GT(held1.size(), 1000u);
    EXPECT_TRUE(held1 == work.read("held2.ppm"));

    // Only the game's keys reached it: space, 2, d, a and Esc, none of the
    // menu's (F1, Esc, the mouse, the pad).
    auto keys = demoKeys("run.demo");
    EXPECT_EQ(codes(keys), "32 50 100 97 27 ");
    // The game saw less time pass between d and a than the world did, by
    // the time the menu was open at least (less what reading keys late
    // could add, loaded).
    ASSERT_EQ(keys.size(), 5u);
    double d0, m0, m1, d1;
    std::istringstream(work.read("times.txt")) >> d0 >> m0 >> m1 >> d1;
    EXPECT_GE(m1 - m0, 1.0);
    EXPECT_LT(keys[3].time - keys[2].time, (d1 - d0) - (m1 - m0) + 0.3)
        << "game " << keys[3].time - keys[2].time << " s, world " << d1 - d0 << " s, menu "
        << m1 - m0 << " s";

    // The demo saved from the menu holds the run up to it, and plays.
    zax::Demo saved;
    std::string error;
    ASSERT_TRUE(zax::readDemoFile(gameDir + "/zaxball-0001.demo", saved, error)) << error;
    EXPECT_EQ(codes(saved.keys), "32 50 100 ");
    EXPECT_EQ(saved.seed, 3u);
    std::filesystem::copy_file(gameDir + "/zaxball-0001.demo", file("saved.demo"));
    replay("saved.demo");
    EXPECT_GT(std::filesystem::file_size(gameDir + "/zaxball-0001.png"), 100u);

    auto windowEnd = fixture::readState(work.path / "end.txt");
    auto replayed = replay("run.demo");
    EXPECT_EQ(replayed["fbHash"], windowEnd["fbHash"]);
    EXPECT_EQ(replayed["keyReads"], windowEnd["keyReads"]);
}

// Player 1's keys moved to J and L in the menu play the rally; the key
// the game had for it types nothing, and a name typed for the high score
// table keeps its J and L.
TEST_F(QuickMenuWindow, MovedKeysPlayAndNamesKeepTheirLetters) {
    std::string highs;
    for (int i = 0; i < 10; ++i)
        highs += "-1,\"P" + std::to_string(i) + "\"\r\n";
    game.write("HIGHS.DAT", highs);
    std::string cfg = (game.path / zax::windowPrefsFileName).string();
    std::ostringstream steps;
    steps << "waitprompt s; send run.demo space; waitmenu s\n"
          << "xdotool key F1; menu on\n"
          << "xdotool key Down Down Down Down Down Down Return Return j Down Return l\n"
          << "waitline 'key p1-right L' '" << cfg << "'\n"
          << "xdotool key Escape F1; menu off\n"
          << "send run.demo 1; moving; send run.demo l; xdotool key d\n"
          << "send run.demo Escape; still root lost\n"
          // The name is typed once its screen is up.
          << "send run.demo space; changed root name lost\n"
          << "xdotool type jolly; xdotool key Return\n"
          << "waitline jolly '" << (game.path / "HIGHS.DAT").string() << "'\n"
          << "kill -TERM $pid";
    ASSERT_EQ(play("--scale 2 --no-aspect --seed 3 --record run.demo", steps.str()), 0)
        << work.read("drive.txt") << work.read("err.txt");
    ASSERT_EQ(work.read("status.txt"), "0\n") << work.read("err.txt");
    EXPECT_EQ(zax::readWindowPrefs(cfg).keys[0], "J");
    EXPECT_EQ(zax::readWindowPrefs(cfg).keys[1], "L");
    // L played as the game's D; D itself typed nothing (the game took Esc
    // next); the name came as typed.
    EXPECT_EQ(codes(demoKeys("run.demo")), "32 49 100 27 32 106 111 108 108 121 13 ");
    EXPECT_EQ(game.read("HIGHS.DAT").substr(0, 10), "0,\"jolly\"\r");
}

// The menu's sound switch silences the device's output at once, its volume
// step is the step's decibels in the output, and both are remembered for
// the next start, where zaxball-setup reads and writes them too.
TEST_F(QuickMenuWindow, SoundOffIsSilentAndAVolumeStepIsItsDecibels) {
    // The built game, whose sounds are on.
    std::filesystem::copy(ZAX_GAME_DIR, game.path,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::string cfg = (game.path / zax::windowPrefsFileName).string();
    const std::string options = "--scale 2 --no-aspect --seed 3 --play-level level1 --players 2";
    const int bytesPerSecond = 48000 * 4;
    auto disk = [](const std::string& name) {
        return "export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=\"$PWD/" + name + "\"\n";
    };
    auto read = [&](const std::string& name) {
        std::string bytes = work.read(name);
        std::vector<std::int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    };
    auto peak = [](const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
        int p = 0;
        for (std::size_t i = from; i < std::min(to, s.size()); ++i)
            p = std::max(p, std::abs(static_cast<int>(s[i])));
        return p;
    };
    // The first sound alone, a tenth of a second from its start, in
    // samples: the same in every run of this seed. A longer stretch mixes
    // later sounds in wherever a busy machine happened to start them.
    const std::size_t stretch = 48000 / 10 * 2;
    auto firstSound = [&](const std::string& name) {
        return std::stoul(work.read(name + ".start")) / 2;
    };
    auto measure = [&](const std::string& name) {
        return "s=$(firstsound " + name + "); echo $s >" + name + ".start; waitsize " + name +
               " $((s + " + std::to_string(2 * bytesPerSecond) + ")); kill -TERM $pid";
    };

    // Full volume.
    ASSERT_EQ(play(options, measure("loud.raw"), disk("loud.raw")), 0) << work.read("drive.txt");
    auto full = read("loud.raw");
    const int fullPeak = peak(full, firstSound("loud.raw"), firstSound("loud.raw") + stretch);
    EXPECT_GT(fullPeak, 5000);

    // One step down, then off, and the rally goes on silent.
    std::ostringstream quiet;
    quiet << "firstsound quiet.raw >/dev/null\n"
          << "xdotool key F1; menu on; xdotool key Down Down Left\n"
          << "waitline 'volume 7' '" << cfg << "'\n"
          << "xdotool key Up Return; waitline 'sound no' '" << cfg << "'\n"
          << "at=$(size quiet.raw); echo $at >off.txt\n"
          << "xdotool key F1; waitsize quiet.raw $((at + " << 3 * bytesPerSecond << "))\n"
          << "kill -TERM $pid";
    ASSERT_EQ(play(options, quiet.str(), disk("quiet.raw")), 0) << work.read("drive.txt");
    auto silenced = read("quiet.raw");
    // Blocks under way, and what SDL's disk driver holds in its stdio buffer
    // (BUFSIZ at most) when the size is read.
    std::size_t off = (std::stoul(work.read("off.txt")) + BUFSIZ) / 2 + 4 * 128 * 2;
    ASSERT_GT(silenced.size(), off + 2 * 48000 * 2);
    EXPECT_GT(peak(silenced, 0, off), 1000); // it was heard before
    EXPECT_EQ(peak(silenced, off, silenced.size()), 0);

    // zaxball-setup sees the menu's choices, and turns the sound on again
    // keeping the volume; the next start plays one step quieter.
    auto shown =
        program::run({std::string(ZAX_BINARY_DIR) + "/zaxball-setup", "--dir", gameDir, "--show"});
    EXPECT_NE(shown.out.find("volume      off"), std::string::npos) << shown.out;
    ASSERT_EQ(program::run({std::string(ZAX_BINARY_DIR) + "/zaxball-setup", "--dir", gameDir,
                            "--volume", "7"})
                  .status,
              0);
    ASSERT_EQ(play(options, measure("again.raw"), disk("again.raw")), 0) << work.read("drive.txt");
    const int quieterPeak =
        peak(read("again.raw"), firstSound("again.raw"), firstSound("again.raw") + stretch);
    double db = 20 * std::log10(static_cast<double>(quieterPeak) / fullPeak);
    EXPECT_NEAR(db, -zax::volumeStepDb, 0.5) << quieterPeak << " against " << fullPeak;
}

} // namespace window_quick_menu_test
