// zaxball-setup writes what the game reads: SETTINGS.CFG and the window
// preferences, by options or by answers in the terminal; and the game's
// command line wins over the remembered window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixture.h"
#include "host/options.h"
#include "host/window_prefs.h"
#include "program_run.h"

namespace setup_tool_test {

const std::string setupExe = std::string(ZAX_BINARY_DIR) + "/zaxball-setup";

// Google Test builds a new fixture for each test, so every test starts in its own directory,
// holding neither settings nor window preferences until the test or the tool writes them.
class SetupTool : public ::testing::Test {
  protected:
    fixture::TempDir dir;
    // Puts the program and its --dir option before the caller's arguments, so a test names only
    // the options it is about. `input` stands for the answers typed in the terminal; the result
    // carries exit status, output and error text.
    program::Run setup(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {setupExe, "--dir", dir.path.string()});
        return program::run(args, {}, input, 30);
    }
    // Reads the file again on each call, so an expectation sees what the latest run left on disk.
    zax::WindowPrefs window() const {
        return zax::readWindowPrefs(dir.path / zax::windowPrefsFileName);
    }
};

TEST_F(SetupTool, OptionsChangeOnlyWhatTheyName) {
    dir.write("SETTINGS.CFG", "0.03\r\n1\r\n");
    // The cases run in order over one file, each starting from what the last one left: `--sound
    // off` leaves 0 on the second line, so `--speed normal` still expects 0 there, and only the
    // third case brings back 1. Reordering them changes the expected texts.
    struct Case {
        std::vector<std::string> args;
        const char* settings;
    } cases[] = {
        {{"--sound", "off"}, "0.03\r\n0\r\n"},
        {{"--speed", "normal"}, "0.001\r\n0\r\n"},
        {{"--speed", "slow", "--sound", "on"}, "0.02\r\n1\r\n"},
        {{"--speed", "0.25"}, "0.25\r\n1\r\n"},
        {{"--speed", "nowait"}, "0\r\n1\r\n"},
        {{"--scale", "3"}, "0\r\n1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = setup(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("SETTINGS.CFG"), c.settings);
    }
    // The scale of the last case went into the window preferences, which is why SETTINGS.CFG
    // stayed as it was.
    EXPECT_EQ(window().scale, 3);
    ASSERT_EQ(setup({"--fullscreen", "on", "--aspect", "off", "--scale", "auto"}).status, 0);
    // `auto` is stored as 0, replacing the 3 from before.
    EXPECT_EQ(window().scale, 0);
    EXPECT_TRUE(window().fullscreen);
    EXPECT_FALSE(window().aspect);
}

TEST_F(SetupTool, WrongValuesWriteNothing) {
    dir.write("SETTINGS.CFG", "0.001\r\n1\r\n");
    // Only the first element spells out its type: the element type of the list is deduced from it,
    // and the other braces convert to it. Scale 0 is refused although 0 is what `auto` stores, and
    // the last case lacks its value.
    for (std::vector<std::string> args : {std::vector<std::string>{"--sound", "loud"},
                                          {"--speed", "fastest"},
                                          {"--speed", "2"},
                                          {"--speed", "-0.1"},
                                          {"--scale", "17"},
                                          {"--scale", "0"},
                                          {"--bogus", "1"},
                                          {"--sound"}}) {
        SCOPED_TRACE(args[0]);
        auto r = setup(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("zaxball-setup: "), std::string::npos);
    }
    // Checked once after the loop: had one of the runs written something, it would show here,
    // since no later run succeeds.
    EXPECT_EQ(dir.read("SETTINGS.CFG"), "0.001\r\n1\r\n");
    EXPECT_FALSE(dir.exists(zax::windowPrefsFileName));
}

TEST_F(SetupTool, AsksInTheTerminalWithTheCurrentValuesAsDefaults) {
    dir.write("SETTINGS.CFG", "0.001\r\n1\r\n");
    // sound off; speed: a wrong answer, then choice 2; scale kept; fullscreen on; aspect kept.
    auto r = setup({}, "off\nturbo\n2\n\non\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("SETTINGS.CFG"), "0.02\r\n0\r\n");
    EXPECT_NE(r.out.find("Sound effects (on, off) [on]: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2  slow    frame delay 0.02: "), std::string::npos) << r.out;
    // A wrong answer repeats the question. Otherwise the `2` after it would answer the scale
    // question and every later answer would slip by one.
    EXPECT_NE(r.out.find("'turbo' is not one of the choices"), std::string::npos) << r.out;
    // No preferences file existed, so the empty answers for scale and aspect take the built-in
    // defaults: automatic scale, aspect on.
    EXPECT_EQ(window().scale, 0);
    EXPECT_TRUE(window().fullscreen);
    EXPECT_TRUE(window().aspect);
    // The next time, the choices made are the defaults.
    auto again = setup({}, "\n\n\n\n\n");
    EXPECT_NE(again.out.find("Sound effects (on, off) [off]: "), std::string::npos) << again.out;
    // The stored delay 0.02 is recognised as choice 2, so the prompt offers the number of the
    // choice and not the delay.
    EXPECT_NE(again.out.find("frame delay from 0 to 1 [2]: "), std::string::npos) << again.out;
    EXPECT_EQ(dir.read("SETTINGS.CFG"), "0.02\r\n0\r\n");
}

TEST_F(SetupTool, InputThatEndsEarlyWritesNothing) {
    auto r = setup({}, "off\n");
    // The sound answer was good, but the input ends at the speed question; answers are written
    // only when all are in. Status 1 tells this from the 2 of a wrong option.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("SETTINGS.CFG"));
}

// The game reads what the tool wrote: the settings screen's place is filled.
TEST_F(SetupTool, TheGameStartsWithTheSettingsItWrote) {
    fixture::writeGameFiles(dir);
    // With any earlier file gone, the values the game reports below can only come from the tool.
    std::filesystem::remove(dir.path / "SETTINGS.CFG");
    ASSERT_EQ(setup({"--sound", "off", "--speed", "slower"}).status, 0);
    EXPECT_EQ(fixture::runScript(dir, fixture::pastTitle + "after 1 state " +
                                          (dir.path / "s.txt").string() + "\nafter 0 quit\n"),
              0);
    auto state = fixture::readState(dir.path / "s.txt");
    EXPECT_EQ(state["frameDelay"], "0.03");
    EXPECT_EQ(state["soundOn"], "0");
    EXPECT_EQ(state["mode"], "graphics");
}

// The quick menu's volume and keys live in the same file: the tool sets
// them, and keeps what it does not change.
TEST_F(SetupTool, VolumeAndKeysGoIntoTheWindowsFile) {
    dir.write(zax::windowPrefsFileName, "scale 2\nsound no\nvolume 5\nkey pause Space\n");
    // Changing one unrelated option must carry the sound, volume and key lines through the
    // rewrite.
    ASSERT_EQ(setup({"--fullscreen", "on"}).status, 0);
    EXPECT_FALSE(window().sound);
    EXPECT_EQ(window().volume, 5);
    EXPECT_EQ(window().keys[static_cast<int>(zax::KeyAction::pause)], "Space");
    // Giving a volume step also switches the sound back on, and a key with nothing after the `=`
    // leaves its action without a key.
    auto r = setup({"--volume", "7", "--key", "p1-left=J", "--key", "pause="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(window().sound);
    EXPECT_EQ(window().volume, 7);
    EXPECT_EQ(window().keys[static_cast<int>(zax::KeyAction::p1Left)], "J");
    EXPECT_EQ(window().keys[static_cast<int>(zax::KeyAction::pause)], "");
    EXPECT_NE(r.out.find("key         p1-left=J"), std::string::npos) << r.out;
    ASSERT_EQ(setup({"--volume", "off"}).status, 0);
    EXPECT_FALSE(window().sound);
    // `off` clears only the sound flag; step 7 stays remembered beside it.
    EXPECT_EQ(window().volume, 7);
    EXPECT_EQ(window().scale, 2);
    for (const char* bad : {"0", "9", "loud"})
        EXPECT_EQ(setup({"--volume", bad}).status, 2) << bad;
    // In turn: an unknown action, no `=`, and a key name with a space in it, the character that
    // separates the fields of a line such as `key pause Space`.
    for (const char* bad : {"p3-left=J", "p1-left", "p1-left=a b"})
        EXPECT_EQ(setup({"--key", bad}).status, 2) << bad;
}

TEST(WindowPrefs, VolumeStepsAreTheirDecibelsApart) {
    EXPECT_FLOAT_EQ(zax::volumeGain(true, zax::volumeSteps), 1.0f);
    // Compares each step with the one above it, so the loop stops one short of the top, where v +
    // 1 would no longer be a step.
    for (int v = 1; v < zax::volumeSteps; ++v)
        EXPECT_NEAR(20 * std::log10(zax::volumeGain(true, v) / zax::volumeGain(true, v + 1)),
                    -zax::volumeStepDb, 1e-4);
    EXPECT_EQ(zax::volumeGain(false, zax::volumeSteps), 0.0f);
}

TEST(WindowPrefs, BadLinesKeepTheDefaultsAndTheCommandLineWins) {
    fixture::TempDir dir;
    // `aspect no` is the one valid setting, placed between bad lines to show that they neither
    // stop the reading nor spoil their neighbours.
    dir.write("w.cfg", "# comment\nscale 99\nfullscreen maybe\naspect no\nscale x\nnoise\n"
                       "volume 0\nvolume 9\nsound loud\nkey p9-left J\nkey pause\n");
    zax::WindowPrefs p = zax::readWindowPrefs(dir.path / "w.cfg");
    EXPECT_EQ(p.scale, 0);
    EXPECT_EQ(p.volume, zax::volumeSteps);
    EXPECT_TRUE(p.sound);
    EXPECT_EQ(p.keys, zax::WindowPrefs{}.keys);
    EXPECT_FALSE(p.fullscreen);
    EXPECT_FALSE(p.aspect);
    EXPECT_EQ(zax::readWindowPrefs(dir.path / "missing.cfg").scale, 0);

    std::string error;
    // The braces fill the members by position: scale, fullscreen, aspect. The last two are both
    // bool, so swapping them in the struct would still compile here; members not listed keep their
    // defaults.
    ASSERT_TRUE(zax::writeWindowPrefs(dir.path / "w.cfg", {4, true, true}, error)) << error;
    p = zax::readWindowPrefs(dir.path / "w.cfg");
    EXPECT_EQ(p.scale, 4);
    EXPECT_TRUE(p.fullscreen);

    const char* argv[] = {"zaxball", "--windowed", "--scale", "2"};
    auto parsed = zax::parseOptions(4, const_cast<char**>(argv));
    ASSERT_EQ(parsed.error, "");
    // The remembered scale 4 and fullscreen lose to `--scale 2` and `--windowed`.
    zax::applyWindowPrefs(parsed.options, {4, true, false});
    EXPECT_EQ(parsed.options.scale, 2);
    EXPECT_FALSE(parsed.options.fullscreen);
    EXPECT_FALSE(parsed.options.aspect); // not on the command line: remembered
}

} // namespace setup_tool_test
