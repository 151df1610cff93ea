// Where the game's files are: the player's directories before the shipped
// data, writes only to the player's, the settings only in the configuration
// directory; which places a program finds; the first run's copies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.h"
#include "fixture.h"
#include "host/user_dirs.h"

namespace file_locations_test {

namespace fs = std::filesystem;

// A player's data, a configuration directory and shipped data.
class SpreadFiles : public ::testing::Test {
  protected:
    // The three directories are separate, so each expectation below tells by its path alone which
    // of them was chosen.
    fixture::TempDir user, config, shipped;
    // First the directories to read, in search order, then the one to write to, then the one for
    // the settings. The player's directory is both first in the search and the target of writes,
    // so a file the game has written is found again before the shipped one.
    void SetUp() override {
        zax::setFileLocations({{user.path, shipped.path}, user.path, config.path});
    }
    // The locations belong to the whole process. Without this a later test would go on searching
    // in directories that the TempDir members remove right after.
    void TearDown() override { zax::setGameDirectory("."); }
};

TEST_F(SpreadFiles, ThePlayersFileComesBeforeTheShippedOne) {
    shipped.write("level1.zxb", "shipped");
    shipped.write("level2.zxb", "shipped");
    user.write("LEVEL1.ZXB", "own"); // found regardless of case, as on the PC
    // The path carries the name as it stands on disk, not as it was asked for; the player's copy
    // wins although its spelling differs and the shipped name matches exactly.
    EXPECT_EQ(zax::findGameFile("level1.zxb"), user.path / "LEVEL1.ZXB");
    EXPECT_EQ(zax::findGameFile("level2.zxb"), shipped.path / "level2.zxb");
    EXPECT_EQ(zax::findGameFile("level3.zxb"), std::nullopt);
}

TEST_F(SpreadFiles, SettingsAreReadAndWrittenOnlyInTheConfigurationDirectory) {
    // Decoys: neither data directory may supply the settings, though both are searched for other
    // files.
    shipped.write("SETTINGS.CFG", "0\r\n1\r\n");
    user.write("SETTINGS.CFG", "0\r\n1\r\n");
    EXPECT_EQ(zax::findGameFile("SETTINGS.CFG"), std::nullopt);
    // With no file there yet, the path to write is made from the name as asked. Once settings.cfg
    // exists, that spelling is used.
    EXPECT_EQ(zax::gameFilePath("SETTINGS.CFG"), config.path / "SETTINGS.CFG");
    config.write("settings.cfg", "0\r\n0\r\n");
    EXPECT_EQ(zax::findGameFile("SETTINGS.CFG"), config.path / "settings.cfg");
}

TEST_F(SpreadFiles, AShippedFileIsNeverTheOneWritten) {
    shipped.write("HIGHS.DAT", "1,\"A\"\r\n");
    EXPECT_EQ(zax::findGameFile("HIGHS.DAT"), shipped.path / "HIGHS.DAT");
    EXPECT_EQ(zax::gameFilePath("HIGHS.DAT"), user.path / "HIGHS.DAT");
    // From here on the existing lower-case file is the one to write, so no second table arises
    // that differs only in case.
    user.write("highs.dat", "2,\"B\"\r\n");
    EXPECT_EQ(zax::gameFilePath("HIGHS.DAT"), user.path / "highs.dat");
    EXPECT_EQ(zax::gameDirectory(), user.path);
}

TEST_F(SpreadFiles, AMissingFileIsReportedWithEveryPlaceLookedIn) {
    EXPECT_EQ(zax::readWholeFile("ZAXBALL.SND"), std::nullopt);
    // The message names the searched directories in their order, joined by "or". For the settings
    // that is the configuration directory alone.
    EXPECT_EQ(zax::lastFileProblem(),
              "ZAXBALL.SND not found in " + user.path.string() + " or " + shipped.path.string());
    EXPECT_EQ(zax::readWholeFile("SETTINGS.CFG"), std::nullopt);
    EXPECT_EQ(zax::lastFileProblem(), "SETTINGS.CFG not found in " + config.path.string());
}

TEST_F(SpreadFiles, AnUnreadableFileIsReportedAsSuch) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    user.write("BALL.BSG", "x");
    ::chmod((user.path / "BALL.BSG").c_str(), 0);
    // The file is found but cannot be opened, so the message gives its full path and the system's
    // reason instead of "not found".
    EXPECT_EQ(zax::readWholeFile("BALL.BSG"), std::nullopt);
    EXPECT_EQ(zax::lastFileProblem(),
              "cannot read " + (user.path / "BALL.BSG").string() + ": Permission denied");
}

// A program's place decides where its files are.
TEST(GamePlaces, EachKindOfProgramFindsItsOwnFiles) {
    fixture::TempDir root;
    fs::create_directories(root.path / "build/game");
    // Only the resulting paths are compared, not the contents, so empty files do.
    root.write("build/game/ZAXBALL.SND", "");
    fs::create_directories(root.path / "usr/share/zaxball");
    root.write("usr/share/zaxball/ZAXBALL.SND", "");
    // The program itself is not created in any of these places; the cases just pass its path.
    fs::create_directories(root.path / "usr/games");
    fs::create_directories(root.path / "elsewhere");
    const fs::path shipped = root.path / "usr/share/zaxball";
    // Home, then the XDG configuration and data directories. An empty one falls back to .config or
    // .local/share under home: "/home/p" gives /home/p/.config/zaxball, while "/c" gives
    // /c/zaxball.
    const zax::Environment home{"/home/p", "", ""};

    struct Case {
        const char* name;
        // The value of --dir, or nullopt when it was not given.
        std::optional<std::string> dir;
        fs::path exe;
        zax::Environment env;
        zax::FileLocations expected;
        // Whether the player's files are apart from the shipped data, which is when shippedDir
        // must be filled in.
        bool perUser;
    } cases[] = {
        {"--dir wins",
         "/tmp/portable",
         root.path / "usr/games/zaxball",
         home,
         {{"/tmp/portable"}, "/tmp/portable", "/tmp/portable"},
         false},
        {"build tree",
         std::nullopt,
         root.path / "build/zaxball",
         home,
         {{root.path / "build/game"}, root.path / "build/game", root.path / "build/game"},
         false},
        {"installed",
         std::nullopt,
         root.path / "usr/games/zaxball",
         home,
         {{"/home/p/.local/share/zaxball", shipped},
          "/home/p/.local/share/zaxball",
          "/home/p/.config/zaxball"},
         true},
        {"installed, XDG",
         std::nullopt,
         root.path / "usr/games/zaxball",
         {"/home/p", "/c", "/d"},
         {{"/d/zaxball", shipped}, "/d/zaxball", "/c/zaxball"},
         true},
        {"relative XDG ignored",
         std::nullopt,
         root.path / "usr/games/zaxball",
         {"/home/p", "rel/c", "rel/d"},
         {{"/home/p/.local/share/zaxball", shipped},
          "/home/p/.local/share/zaxball",
          "/home/p/.config/zaxball"},
         true},
        {"on its own",
         std::nullopt,
         root.path / "elsewhere/zaxball",
         home,
         {{"."}, ".", "."},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zax::GamePlaces p = zax::locateGameFiles(c.dir, c.exe, c.env);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.files.readDirs, c.expected.readDirs);
        EXPECT_EQ(p.files.writeDir, c.expected.writeDir);
        EXPECT_EQ(p.files.configDir, c.expected.configDir);
        EXPECT_EQ(!p.shippedDir.empty(), c.perUser);
    }
    // An installed program with neither HOME nor XDG directories has no place for the player's
    // files, so the answer is an error that tells the player what to set.
    auto homeless =
        zax::locateGameFiles(std::nullopt, root.path / "usr/games/zaxball", {"", "", ""});
    EXPECT_NE(homeless.error.find("set HOME"), std::string::npos) << homeless.error;
}

// An installed game before its first start: shipped files are in place, while the player's data
// and configuration directories do not exist yet. The places are filled in by hand, so these tests
// depend on prepareUserFiles and not on how locateGameFiles decides.
class FirstRun : public ::testing::Test {
  protected:
    fixture::TempDir home, shipped;
    zax::GamePlaces places;
    void SetUp() override {
        shipped.write("SETTINGS.CFG", "0.001\r\n1\r\n");
        shipped.write("HIGHS.DAT", "30,\"NOVA\"\r\n");
        // Installed data is read-only; the player's copies must not be.
        ::chmod((shipped.path / "SETTINGS.CFG").c_str(), 0444);
        ::chmod((shipped.path / "HIGHS.DAT").c_str(), 0444);
        places.shippedDir = shipped.path;
        // Same order as above: read, write, configuration. Neither directory under home is made
        // here, because making them is part of what is tested.
        places.files = {
            {home.path / "data", shipped.path}, home.path / "data", home.path / "config"};
    }
    void TearDown() override { zax::setGameDirectory("."); }
    fs::perms perms(const fs::path& p) { return fs::status(p).permissions(); }
};

TEST_F(FirstRun, MakesTheDirectoriesAndCopiesTheShippedFilesWritable) {
    // An empty string means that nothing went wrong.
    EXPECT_EQ(zax::prepareUserFiles(places), "");
    EXPECT_EQ(home.read("config/SETTINGS.CFG"), "0.001\r\n1\r\n");
    EXPECT_EQ(home.read("data/HIGHS.DAT"), "30,\"NOVA\"\r\n");
    // The sources have mode 0444. A copy that kept it would leave the player with a table and
    // settings that cannot be rewritten.
    EXPECT_NE(perms(home.path / "data/HIGHS.DAT") & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(perms(home.path / "config/SETTINGS.CFG") & fs::perms::owner_write, fs::perms::none);
    // Compared for equality: mode 0700, with nothing for the group or others.
    EXPECT_EQ(perms(home.path / "data"), fs::perms::owner_all);
    EXPECT_EQ(perms(home.path / "config"), fs::perms::owner_all);
}

TEST_F(FirstRun, LaterRunsRestoreAMissingTableButNotRemovedSettings) {
    // Stands for the first run. The directories it makes stay when the two files are removed, as
    // they would between runs.
    ASSERT_EQ(zax::prepareUserFiles(places), "");
    fs::remove(home.path / "config/SETTINGS.CFG");
    fs::remove(home.path / "data/HIGHS.DAT");
    EXPECT_EQ(zax::prepareUserFiles(places), "");
    EXPECT_TRUE(home.exists("data/HIGHS.DAT"));
    // Removed on purpose: the game asks for zaxball-setup instead.
    EXPECT_FALSE(home.exists("config/SETTINGS.CFG"));
}

TEST_F(FirstRun, ThePlayersOwnFilesAreKept) {
    fs::create_directories(home.path / "data");
    // Lower case on purpose: a check for the exact name HIGHS.DAT would miss this table and put
    // the shipped one beside it.
    home.write("data/highs.dat", "5,\"MINE\"\r\n");
    EXPECT_EQ(zax::prepareUserFiles(places), "");
    EXPECT_EQ(home.read("data/highs.dat"), "5,\"MINE\"\r\n");
    EXPECT_FALSE(home.exists("data/HIGHS.DAT"));
}

TEST_F(FirstRun, ADirectoryThatCannotBeMadeIsReportedAndTheGameGoesOn) {
    // A plain file of that name makes creating the directory fail for root as well, which removed
    // permissions would not.
    home.write("data", "a file where the directory should be");
    std::string problems = zax::prepareUserFiles(places);
    EXPECT_NE(problems.find("cannot make the directory " + (home.path / "data").string()),
              std::string::npos)
        << problems;
    // One failed directory does not stop the other from being made and filled.
    EXPECT_TRUE(home.exists("config/SETTINGS.CFG"));
}

} // namespace file_locations_test
