// The game as a player gets it: installed into a staging directory, run with
// an empty home, playing the campaign to a high score; its files land in the
// player's directories and the installed data stays as it was. And what the
// program says beside its screens, and without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fixture.h"
#include "program_run.h"

namespace install_test {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under a directory with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? slurp(e.path()) : "dir";
    return files;
}

void makeReadOnly(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        fs::permissions(e.path(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
}

// A level the computer cannot hold: a steel floor keeps the ball away from
// player 1, and blocks that slow and shrink the top paddle stand in its way.
const char* const easyLevel = "1\n"
                              " 0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                              " 0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                              " 0  3  0 10  0  0  0  0  0  0 10  0  3  0\n"
                              " 0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                              " 3  0 10  0  3  0 10  3  0  3  0 10  0  3\n"
                              " 0  0  0  0  0  0  0  0  0  0  0  0  0  0\n"
                              " 2  2  2  2  2  2  2  2  2  2  2  2  2  2\n";

// The campaign won twice on the easy levels, left with Esc on the third
// (a loss), then the name typed for the high score table.
std::string campaignScript() {
    return fixture::pastTitle + "after 1 key 1\n"
                                "after 80 key esc\n"
                                "after 3 key space\n"
                                "after 3 type TESTER\n"
                                "after 0.5 key enter\n";
}

class Installed : public ::testing::Test {
  protected:
    static fixture::TempDir* root;
    static void SetUpTestSuite() {
        root = new fixture::TempDir;
        auto r = program::run({ZAX_CMAKE_COMMAND, "--install", ZAX_BINARY_DIR, "--prefix", "/usr"},
                              {{"DESTDIR", (root->path / "stage").string()}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        makeReadOnly(root->path / "stage/usr");
    }
    static void TearDownTestSuite() {
        for (const auto& e : fs::recursive_directory_iterator(root->path))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        delete root;
    }
    fixture::TempDir home, scripts;
    fs::path stage() const { return root->path / "stage"; }
    fs::path config() const { return home.path / "config/zaxball"; }
    fs::path data() const { return home.path / "data/zaxball"; }
    program::Run game(const std::string& script, std::vector<std::string> more = {}) {
        scripts.write("run.txt", script);
        std::vector<std::string> args = {
            (stage() / "usr/games/zaxball").string(), "--headless", "--seed", "3", "--script",
            (scripts.path / "run.txt").string()};
        args.insert(args.end(), more.begin(), more.end());
        return program::run(args, {{"HOME", home.path.string()},
                                   {"XDG_CONFIG_HOME", (home.path / "config").string()},
                                   {"XDG_DATA_HOME", (home.path / "data").string()}});
    }
};
fixture::TempDir* Installed::root = nullptr;

TEST_F(Installed, EverythingIsInItsPlace) {
    for (const char* file :
         {"usr/games/zaxball", "usr/games/zaxball-setup", "usr/games/zaxball-level",
          "usr/share/zaxball/ZAXBALL.SND", "usr/share/zaxball/level45.zxb",
          "usr/share/zaxball/HIGHS.DAT", "usr/share/zaxball/SETTINGS.CFG",
          "usr/share/icons/hicolor/16x16/apps/zaxball.png",
          "usr/share/icons/hicolor/256x256/apps/zaxball.png", "usr/share/man/man6/zaxball.6.gz",
          "usr/share/man/man6/zaxball-setup.6.gz", "usr/share/man/man6/zaxball-level.6.gz",
          "usr/share/doc/zaxball/copyright", "usr/games/zaxball-server",
          "usr/share/man/man6/zaxball-server.6.gz",
          "usr/lib/systemd/system/zaxball-server.service"})
        EXPECT_TRUE(fs::is_regular_file(stage() / file)) << file;
    int desktop = 0, metainfo = 0;
    for (const auto& e : fs::directory_iterator(stage() / "usr/share/applications"))
        desktop += e.path().extension() == ".desktop";
    for (const auto& e : fs::directory_iterator(stage() / "usr/share/metainfo"))
        metainfo += e.path().string().ends_with(".metainfo.xml");
    EXPECT_EQ(desktop, 1);
    EXPECT_EQ(metainfo, 1);
    // Only what the game loads, and the first player's files: no files the build tree's
    // game wrote.
    for (const auto& e : fs::directory_iterator(stage() / "usr/share/zaxball")) {
        std::string ext = e.path().extension().string();
        std::string name = e.path().filename().string();
        EXPECT_TRUE(ext == ".BSG" || ext == ".FSI" || ext == ".zxb" || name == "ZAXBALL.SND" ||
                    name == "HIGHS.DAT" || name == "SETTINGS.CFG")
            << name;
    }
}

TEST_F(Installed, ACampaignToAHighScoreWritesOnlyThePlayersFiles) {
    auto before = snapshot(stage());
    // The first run, with nothing in the home directory: the menu comes up.
    auto first = game(fixture::pastTitle + "after 1 state " + (scripts.path / "menu.txt").string() +
                      "\nafter 0 quit\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(fixture::readState(scripts.path / "menu.txt")["row 07"].substr(11, 16),
              "1 PLAYER vs. CPU");
    EXPECT_EQ(slurp(config() / "SETTINGS.CFG"), slurp(stage() / "usr/share/zaxball/SETTINGS.CFG"));
    EXPECT_EQ(slurp(data() / "HIGHS.DAT"), slurp(stage() / "usr/share/zaxball/HIGHS.DAT"));

    // The player's own level1 and level2 come before the shipped ones.
    home.write("data/zaxball/level1.zxb", easyLevel);
    home.write("data/zaxball/level2.zxb", easyLevel);
    auto campaign = game(campaignScript() + "after 3 state " + (scripts.path / "end.txt").string() +
                         "\nafter 0 quit\n");
    ASSERT_EQ(campaign.status, 0) << campaign.err;
    auto end = fixture::readState(scripts.path / "end.txt");
    EXPECT_EQ(end["gameMode"], "2"); // back in the menu
    std::string table = slurp(data() / "HIGHS.DAT");
    EXPECT_NE(table.find("2,\"TESTER\"\r\n"), std::string::npos) << table;
    EXPECT_NE(table, slurp(stage() / "usr/share/zaxball/HIGHS.DAT"));
    EXPECT_TRUE(fs::exists(config() / "SETTINGS.CFG"));
    EXPECT_EQ(snapshot(stage()), before);
}

TEST_F(Installed, AMissingTableIsCopiedAgainAndMissingSettingsNameTheSetupProgram) {
    ASSERT_EQ(game("at 1 quit\n").status, 0);
    fs::remove(data() / "HIGHS.DAT");
    fs::remove(config() / "SETTINGS.CFG");
    auto r = game("at 2 key space\nat 3 quit\n");
    EXPECT_EQ(r.status, 1); // the screen asking for the settings
    EXPECT_EQ(r.err, "zaxball: SETTINGS.CFG not found in " + config().string() +
                         "; run zaxball-setup to write it\n");
    EXPECT_TRUE(fs::exists(data() / "HIGHS.DAT"));

    auto setup = program::run(
        {(stage() / "usr/games/zaxball-setup").string(), "--sound", "off"},
        {{"HOME", home.path.string()}, {"XDG_CONFIG_HOME", (home.path / "config").string()}});
    EXPECT_EQ(setup.status, 0) << setup.err;
    // The shipped frame delay, with the sound switched off.
    EXPECT_EQ(slurp(config() / "SETTINGS.CFG"), "0.001\r\n0\r\n");
    EXPECT_EQ(game("at 1 quit\n").status, 0);
}

// Two installed games of one player that end their campaigns at once both
// keep their names: each rewrite reads the table again under the lock of its
// folder and inserts its own entry there. The first round holds one game
// between reading the table and writing it (its script writes a state into
// a FIFO nobody reads yet) while the other plays to its end; later rounds
// run the two side by side. ZAX_RACE_ROUNDS sets the number of rounds.
TEST_F(Installed, TwoGamesEndingTheirCampaignsAtOnceBothKeepTheirNames) {
    ASSERT_EQ(game("at 1 quit\n").status, 0); // the player's files made
    home.write("data/zaxball/level1.zxb", easyLevel);
    home.write("data/zaxball/level2.zxb", easyLevel);
    int rounds = 3;
    if (const char* n = std::getenv("ZAX_RACE_ROUNDS")) rounds = std::max(1, std::atoi(n));
    std::string oldTable;
    for (int i = 0; i < 10; ++i)
        oldTable += "0,\"OLD" + std::to_string(i) + "\"\r\n";
    auto start = [&](const std::string& name, const std::string& extra) {
        fs::path script = scripts.path / ("run-" + name + ".txt");
        std::ofstream(script) << campaignScript().substr(0, campaignScript().rfind("after 3 type"))
                              << "after 3 type " << name << "\n"
                              << extra << "after 0.5 key enter\nafter 1 quit\n";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", home.path.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            std::string exe = (stage() / "usr/games/zaxball").string();
            ::execl(exe.c_str(), exe.c_str(), "--headless", "--seed", "3", "--script",
                    script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    // Bounded: a game that does not end in a minute is a failure.
    auto finish = [](pid_t pid) {
        int status = 0;
        for (int i = 0; i < 6000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            ::usleep(10000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    };
    int kept = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        home.write("data/zaxball/HIGHS.DAT", oldTable);
        std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
        int statusA = 0, statusB = 0;
        if (round == 0) {
            fs::path marker = scripts.path / "read.txt", hold = scripts.path / "hold";
            fs::remove(marker);
            fs::remove(hold);
            ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
            pid_t pa = start(a, "after 0 state " + marker.string() + "\nafter 0 state " +
                                    hold.string() + "\n");
            // A has read the table and waits for a reader of the FIFO.
            for (int i = 0; i < 6000 && !fs::exists(marker); ++i)
                ::usleep(10000);
            ASSERT_TRUE(fs::exists(marker)) << "the first game never reached its name";
            statusB = finish(start(b, ""));
            int reader = ::open(hold.c_str(), O_RDONLY | O_NONBLOCK);
            statusA = finish(pa);
            ::close(reader);
        } else {
            pid_t pa = start(a, ""), pb = start(b, "");
            statusA = finish(pa);
            statusB = finish(pb);
        }
        EXPECT_EQ(statusA, 0);
        EXPECT_EQ(statusB, 0);
        std::string table = slurp(data() / "HIGHS.DAT");
        bool both = table.find("2,\"" + a + "\"\r\n") != std::string::npos &&
                    table.find("2,\"" + b + "\"\r\n") != std::string::npos;
        EXPECT_TRUE(both) << table;
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 10) << table;
        kept += both;
    }
    std::cout << "both names kept in " << kept << " of " << rounds << " rounds\n";
    for (const auto& e : fs::directory_iterator(data()))
        EXPECT_EQ(e.path().filename().string().find(".zaxtmp"), std::string::npos) << e.path();
}

// The build tree's programs, on a copy of the build's game directory.
class BuildTree : public ::testing::Test {
  protected:
    fixture::TempDir dir, scripts;
    void SetUp() override { fs::copy(ZAX_GAME_DIR, dir.path, fs::copy_options::recursive); }
    program::Run game(const std::string& script,
                      std::map<std::string, std::optional<std::string>> env = {}) {
        scripts.write("run.txt", script);
        return program::run({ZAX_GAME_EXE, "--headless", "--seed", "3", "--dir", dir.path.string(),
                             "--script", (scripts.path / "run.txt").string()},
                            env);
    }
};

TEST_F(BuildTree, EachFileScreenHasALineNamingTheFileAndTheRemedy) {
    fs::remove(dir.path / "SETTINGS.CFG");
    auto settings = game("at 2 key space\nat 3 quit\n");
    EXPECT_EQ(settings.status, 1);
    EXPECT_EQ(settings.err, "zaxball: SETTINGS.CFG not found in " + dir.path.string() +
                                "; run zaxball-setup to write it\n");

    fs::copy(ZAX_GAME_DIR "/SETTINGS.CFG", dir.path / "SETTINGS.CFG");
    auto level =
        game(fixture::pastTitle + "after 1 key 3\nafter 0.5 type nosuch\nafter 0.2 key enter\n"
                                  "after 1 key space\nafter 1 quit\n");
    EXPECT_EQ(level.status, 0);
    EXPECT_EQ(level.err, "zaxball: nosuch.zxb not found in " + dir.path.string() + "\n");

    fs::rename(dir.path / "ZAXBALL.SND", dir.path / "bank");
    auto bank = game("at 2 key space\nafter 1 quit\n");
    EXPECT_EQ(bank.status, 1);
    EXPECT_EQ(bank.err, "zaxball: ZAXBALL.SND not found in " + dir.path.string() +
                            "; reinstall the game, or give --dir DIR\n");
    dir.write("ZAXBALL.SND", "not a bank");
    auto wrong = game("at 2 key space\nafter 1 quit\n");
    EXPECT_EQ(wrong.err, "zaxball: " + (dir.path / "ZAXBALL.SND").string() +
                             " is not a sound bank of this game; reinstall the game, or give --dir "
                             "DIR\n");
    fs::remove(dir.path / "ZAXBALL.SND");
    fs::rename(dir.path / "bank", dir.path / "ZAXBALL.SND");

    fs::remove(dir.path / "BALL.BSG");
    auto sprite = game("at 2 key space\nafter 1 key space\nafter 1 quit\n");
    EXPECT_NE(sprite.err.find("zaxball: BALL.BSG not found in " + dir.path.string() + "\n"),
              std::string::npos)
        << sprite.err;
}

TEST_F(BuildTree, AHighScoreTableThatCannotBeWrittenIsNamedWithTheReason) {
    dir.write("level1.zxb", easyLevel);
    dir.write("level2.zxb", easyLevel);
    fs::permissions(dir.path / "HIGHS.DAT", fs::perms::owner_read | fs::perms::group_read);
    auto r = game(campaignScript() + "after 3 key space\n");
    EXPECT_EQ(r.status, 1); // the fatal screen
    EXPECT_EQ(r.err, "zaxball: cannot write the high score table " +
                         (dir.path / "HIGHS.DAT").string() +
                         ": Permission denied; make it or its directory writable\n");
}

TEST(NoDisplay, TheGameSaysSoAndSuggestsHeadless) {
    fixture::TempDir home;
    // No SDL_VIDEODRIVER: the game itself must refuse the drivers that show nothing.
    auto r = program::run({ZAX_GAME_EXE, "--dir", ZAX_GAME_DIR},
                          {{"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"HOME", home.path.string()}},
                          "", 20);
    EXPECT_FALSE(r.stopped) << "still running: it found a display that shows nothing";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

} // namespace install_test
