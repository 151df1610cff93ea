// The settings file and the three ways an error ends up on the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "base/files.h"
#include "engine_fixture.h"
#include "fixture.h"
#include "front/error_screen.h"
#include "front/settings.h"

namespace settings_errors_test {

using zax::game;

class SettingsTest : public fixture::EngineTest {
  protected:
    fixture::TempDir dir;
    void SetUp() override {
        EngineTest::SetUp();
        zax::setGameDirectory(dir.path);
        zax::program.startupStage = zax::StartupStage::readingSettings;
    }
    void TearDown() override {
        zax::setGameDirectory(".");
        EngineTest::TearDown();
    }
};

TEST_F(SettingsTest, ValuesAndTheirLayouts) {
    struct Case {
        const char* text;
        float frameDelay;
        int soundOn;
    } cases[] = {{"0\r\n1\r\n", 0.0f, 1}, {"0 1", 0.0f, 1},        {"0,-1", 0.0f, -1},
                 {"0.5\n2\n", 0.5f, 2},   {"  -3 , 0 ", -3.0f, 0}, {"0.001\r\n1\r\n9 9", 0.001f, 1},
                 {"1e-3\n0", 0.001f, 0},  {"x\n1", 0.0f, 1}};
    for (const auto& c : cases) {
        dir.write("SETTINGS.CFG", c.text);
        zax::readSettings();
        EXPECT_FLOAT_EQ(zax::settings.frameDelay, c.frameDelay) << c.text;
        EXPECT_EQ(zax::settings.soundOn, c.soundOn) << c.text;
    }
}

TEST_F(SettingsTest, OneNumberOrNoneEndsWithError62) {
    for (const char* text : {"0.001\r\n", ""}) {
        zax::setTextMode();
        dir.write("SETTINGS.CFG", text);
        EXPECT_EQ(exitStatusOf([] { zax::readSettings(); }), 1);
        EXPECT_EQ(zax::screenTextRows()[0].substr(0, 65),
                  "An unexpected program error has occured.  The error code was: 62 ");
        host.keyWhenIdle = false;
    }
}

TEST(FatalScreen, SecondLineEndsWithTheAddressInColumnEighty) {
    std::string line = zax::fatalScreenSecondLine();
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(line.substr(0, 16), "number.  Thanks.");
    EXPECT_EQ(line.substr(80 - std::strlen(zax::contactAddress)), zax::contactAddress);
}

class ErrorScreenEndToEnd : public ::testing::Test {
  protected:
    fixture::TempDir dir;
    void SetUp() override { fixture::writeGameFiles(dir); }
    std::string file(const std::string& name) const { return (dir.path / name).string(); }
};

TEST_F(ErrorScreenEndToEnd, MissingSettingsAsksForSetup) {
    std::filesystem::remove(dir.path / "SETTINGS.CFG");
    int status = fixture::runScript(dir, "at 1 state " + file("s.txt") + "\nafter 0 key space\n");
    EXPECT_EQ(status, 1);
    auto s = fixture::readState(file("s.txt"));
    EXPECT_EQ(s["mode"], "text");
    EXPECT_EQ(s["row 01"], "Please run the SETUP.EXE file first..." + std::string(42, ' '));
    EXPECT_EQ(s["textColour"], "12");
    EXPECT_EQ(s["row 02"], std::string(80, ' '));
}

TEST_F(ErrorScreenEndToEnd, ShortSettingsShowTheFatalScreen) {
    dir.write("SETTINGS.CFG", "0.001");
    int status = fixture::runScript(dir, "at 1 state " + file("s.txt") + "\nafter 0 key space\n");
    EXPECT_EQ(status, 1);
    auto s = fixture::readState(file("s.txt"));
    EXPECT_EQ(s["mode"], "text");
    EXPECT_EQ(s["row 01"], "An unexpected program error has occured.  The error code was: 62 " +
                               std::string(15, ' '));
    EXPECT_EQ(s["row 02"],
              "Why not be a dear (Or a moose, if you want), and e-mail me with the error code  ");
    EXPECT_EQ(s["row 03"], zax::fatalScreenSecondLine());
    EXPECT_EQ(s["cursorRow"], "4");
}

TEST_F(ErrorScreenEndToEnd, FatalScreenWaitsForAKey) {
    dir.write("SETTINGS.CFG", "");
    // Without a key the run goes on after the script, then ends by itself.
    int status = fixture::runScript(dir, "at 1 state " + file("s.txt") + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fixture::readState(file("s.txt"))["mode"], "text");
}

TEST_F(ErrorScreenEndToEnd, MissingSpriteShowsTheBoxThenStartUpGoesOn) {
    std::filesystem::remove(dir.path / "BALL.BSG");
    int status = fixture::runScript(dir, "at 0 waitfor That file does not exist!\n"
                                         "after 0 state " +
                                             file("box.txt") +
                                             "\n"
                                             "after 0 key space\n"
                                             "after 0 waitfor Press any key..\n"
                                             "after 0 state " +
                                             file("main.txt") +
                                             "\n"
                                             "after 0 quit\n");
    EXPECT_EQ(status, 0);
    auto box = fixture::readState(file("box.txt"));
    EXPECT_EQ(box["mode"], "graphics");
    EXPECT_EQ(box["row 14"].substr(3, 25), "That file does not exist!");
    EXPECT_EQ(box["fileFound"], "false");
    auto main = fixture::readState(file("main.txt"));
    EXPECT_EQ(main["row 14"].substr(12, 15), "Press any key..");
    EXPECT_EQ(main["gameMode"], "2"); // loading went on to the start values
}

TEST_F(ErrorScreenEndToEnd, StartUpReachesThePromptWithSoundOff) {
    int status = fixture::runScript(dir, "at 0.2 state " + file("first.txt") +
                                             "\n"
                                             "after 0 waitfor Press any key..\n"
                                             "after 0 state " +
                                             file("prompt.txt") +
                                             "\n"
                                             "after 0 quit\n");
    EXPECT_EQ(status, 0);
    auto first = fixture::readState(file("first.txt"));
    EXPECT_EQ(first["row 01"].substr(0, 18), "Free array memory:");
    EXPECT_EQ(first["row 02"].substr(0, 14), "Please wait...");
    EXPECT_EQ(first["delayUnit"], "7273");
    EXPECT_EQ(first["startupStage"], "2");
    EXPECT_EQ(first["sbBase"], "544");
    auto prompt = fixture::readState(file("prompt.txt"));
    EXPECT_EQ(prompt["row 14"].substr(12, 15), "Press any key..");
    EXPECT_EQ(prompt["cursorRow"], "15");
    EXPECT_EQ(prompt["soundOn"], "0");
}

} // namespace settings_errors_test
