// The high score table's rewrite through the real program: read-only tables,
// links, strangers in the directory, the directory flush, a full disk and
// kills at random moments. The table on disk is always whole, old or new.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>

#include <cstring>
#include <ctime>
#include <random>

#include "base/files.h"
#include "fault_fixture.h"
#include "level_file.h"

namespace fault_rewrite_test {

using namespace fault;

// Names in the directory that the game did not ship with.
std::vector<std::string> strangers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.rfind("HIGHS.DAT.", 0) == 0) names.push_back(n);
    }
    return names;
}

TEST(FaultRewrite, TableWrittenInPlaceKeepsItsPermissions) {
    GameCopy g;
    g.dir.write("HIGHS.DAT", handMadeTable());
    fs::permissions(g.path("HIGHS.DAT"), fs::perms(0640));
    Outcome out = runGame(g.dir.path, lossScript());
    EXPECT_EQ(out.status, 0) << out.error;
    EXPECT_EQ(readFile(g.path("HIGHS.DAT")), rewrittenTable());
    EXPECT_EQ(fs::status(g.path("HIGHS.DAT")).permissions(), fs::perms(0640));
    EXPECT_TRUE(strangers(g.dir.path).empty());
}

// A table the player made read-only cannot be written: the fatal screen, and
// the file stays as it was, for root and for an ordinary user alike.
TEST(FaultRewrite, ReadOnlyTableReachesTheFatalScreenAndStays) {
    for (bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "ordinary user" : "root");
        if (asNobody && !canRunAsNobody()) {
            std::cout << "[  SKIPPED ] no way to run as an ordinary user here\n";
            continue;
        }
        GameCopy g;
        g.dir.write("HIGHS.DAT", handMadeTable());
        fs::permissions(g.path("HIGHS.DAT"), fs::perms(0444));
        if (asNobody) {
            ::chown(g.dir.path.c_str(), nobodyId, nobodyId);
            ::chown(g.path("HIGHS.DAT").c_str(), nobodyId, nobodyId);
        }
        Outcome out = runGame(g.dir.path, lossScript(), asNobody);
        EXPECT_EQ(out.status, 1) << out.error;
        EXPECT_EQ(out.state["mode"], "text");
        EXPECT_EQ(out.state["row 01"].substr(0, 65), fatalLine(75));
        EXPECT_EQ(readFile(g.path("HIGHS.DAT")), handMadeTable());
        EXPECT_EQ(fs::status(g.path("HIGHS.DAT")).permissions(), fs::perms(0444));
        EXPECT_TRUE(strangers(g.dir.path).empty());
    }
}

// The link stays a link and the table it points to is the one rewritten when
// that is in the game's own folder; a link that leads out of it is not
// followed: the fatal screen, and the file there stays as it was.
TEST(FaultRewrite, SymbolicLinkRewritesTheFileItPointsToInTheGamesFolderOnly) {
    struct Case {
        const char* what;
        bool elsewhere;
    } cases[] = {{"beside it", false}, {"in another directory", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameCopy g;
        fixture::TempDir other;
        fs::path real = c.elsewhere ? other.path / "table.txt" : g.path("table.txt");
        std::ofstream(real, std::ios::binary) << handMadeTable();
        fs::remove(g.path("HIGHS.DAT"));
        fs::create_symlink(c.elsewhere ? real : fs::path("table.txt"), g.path("HIGHS.DAT"));
        Outcome out = runGame(g.dir.path, lossScript());
        EXPECT_TRUE(fs::is_symlink(g.path("HIGHS.DAT")));
        if (c.elsewhere) {
            EXPECT_EQ(out.status, 1) << out.error;
            EXPECT_EQ(out.state["row 01"].substr(0, 65), fatalLine(75));
            EXPECT_EQ(readFile(real), handMadeTable());
            EXPECT_NE(out.error.find("outside the game's own folders"), std::string::npos)
                << out.error;
        } else {
            EXPECT_EQ(out.status, 0) << out.error;
            EXPECT_EQ(readFile(real), rewrittenTable());
        }
        EXPECT_TRUE(strangers(g.dir.path).empty());
        EXPECT_TRUE(strangers(real.parent_path()).empty());
    }
}

// Files of the temporary file's old name belong to someone else: they neither
// block the rewrite nor get removed.
TEST(FaultRewrite, StrangersBesideTheTableAreLeftAlone) {
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
        fs::file_type type;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, fs::file_type::fifo},
        {"an empty directory", [](const fs::path& p) { fs::create_directory(p); },
         fs::file_type::directory},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "mine"; }, fs::file_type::regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameCopy g;
        g.dir.write("HIGHS.DAT", handMadeTable());
        c.make(g.path("HIGHS.DAT.new"));
        Outcome out = runGame(g.dir.path, lossScript(), false, "timeout 60 ");
        EXPECT_EQ(out.status, 0) << out.error;
        EXPECT_EQ(readFile(g.path("HIGHS.DAT")), rewrittenTable());
        EXPECT_EQ(fs::symlink_status(g.path("HIGHS.DAT.new")).type(), c.type);
        EXPECT_EQ(strangers(g.dir.path), std::vector<std::string>{"HIGHS.DAT.new"});
    }
}

// After the rename the directory itself is flushed, or a power cut could
// bring the old table back. Watched with strace.
TEST(FaultRewrite, DirectoryIsFlushedAfterTheRename) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    GameCopy g;
    fixture::TempDir work;
    fs::path log = work.path / "trace.txt";
    Outcome out = runGame(g.dir.path, lossScript(), false,
                          // LeakSanitizer cannot run under ptrace.
                          "ASAN_OPTIONS=detect_leaks=0 strace -f -qq "
                          "-e trace=openat,rename,renameat,renameat2,fsync,fdatasync -o " +
                              quoted(log.string()) + " ");
    ASSERT_EQ(out.status, 0) << out.error;
    std::istringstream lines(readFile(log));
    std::string line, dirFd;
    bool renamed = false, flushed = false;
    while (std::getline(lines, line)) {
        if (line.find("rename") != std::string::npos && line.find("HIGHS.DAT") != std::string::npos)
            renamed = true;
        if (renamed && line.find("O_DIRECTORY") != std::string::npos &&
            line.find(g.dir.path.string()) != std::string::npos) {
            auto eq = line.rfind("= ");
            if (eq != std::string::npos) dirFd = line.substr(eq + 2);
        }
        if (renamed && !dirFd.empty() && line.find("fsync(" + dirFd + ")") != std::string::npos)
            flushed = true;
    }
    EXPECT_TRUE(renamed) << readFile(log);
    EXPECT_TRUE(flushed) << readFile(log);
}

// A disk that fills up while the table is written: the fatal screen, the old
// table whole, no temporary file left. Needs a small tmpfs of our own.
TEST(FaultRewrite, FullDiskKeepsTheOldTable) {
    fixture::TempDir mount;
    if (::mount("tmpfs", mount.path.c_str(), "tmpfs", 0, "size=2m,nr_inodes=10000") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    }
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mount.path};
    fs::path game = mount.path / "game";
    fs::create_directory(game);
    for (const auto& e : fs::directory_iterator(ZAX_GAME_DIR)) {
        std::string n = e.path().filename().string();
        if (n.find(".FSI") != std::string::npos && n != "ZAXBALL.FSI" && n != "RETRO.FSI")
            continue; // the pictures of the quit slideshow are not needed
        fs::copy(e.path(), game / n);
    }
    std::ofstream(game / "SETTINGS.CFG", std::ios::binary) << "0\r\n0\r\n";
    std::ofstream(game / "HIGHS.DAT", std::ios::binary) << handMadeTable();
    // Fill the disk to the last few bytes.
    {
        std::ofstream fill(mount.path / "fill", std::ios::binary);
        std::string block(4096, 'x');
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
    }
    std::string before = readFile(game / "HIGHS.DAT");
    Outcome out = runGame(game, lossScript());
    EXPECT_EQ(out.status, 1) << out.error;
    EXPECT_EQ(out.state["row 01"].substr(0, 65), fatalLine(75));
    EXPECT_EQ(readFile(game / "HIGHS.DAT"), before);
    EXPECT_TRUE(strangers(game).empty());
}

// Killed at random moments while it rewrites the table over and over: the
// table always reads back whole, the old one or the new one.
TEST(FaultRewrite, KillDuringRepeatedRewritesLeavesAWholeTable) {
    GameCopy g;
    g.dir.write("HIGHS.DAT", handMadeTable());
    // Campaign, Esc, back to the menu, again and again.
    std::string script;
    for (int i = 0; i < 200; ++i) {
        script += i == 0 ? "after 1" : "after 0.5";
        script += " key 1\nafter 0.5 key esc\nafter 2 key space\n";
    }
    fixture::TempDir work;
    work.write("run.script", fixture::pastTitle + script);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> delayUs(1000, 60000);
    const std::string valid[] = {handMadeTable(), rewrittenTable()};
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(ZAX_GAME_EXE, ZAX_GAME_EXE, "--headless", "--seed", "1", "--dir",
                    g.dir.path.c_str(), "--script", (work.path / "run.script").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        if (::kill(pid, SIGKILL) == 0) ++kills;
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string table = readFile(g.path("HIGHS.DAT"));
        ASSERT_TRUE(table == valid[0] || table == valid[1]) << "round " << round << ":\n" << table;
    }
    EXPECT_GT(kills, 30);
}

} // namespace fault_rewrite_test

namespace more {

using namespace fault;

// Leftovers of rewrites that were killed are removed at the next start:
// only files of the rewrite's own names, old, whose writer is gone.
TEST(FaultRewrite, LeftoversOfKilledRewritesGoAtTheNextStart) {
    GameCopy g;
    g.dir.write("HIGHS.DAT", handMadeTable());
    // A process number no process can have (beyond the largest Linux allows).
    const std::string gone = "99999999";
    const std::string alive = std::to_string(::getpid());
    struct Left {
        std::string name;
        bool old;
        bool removed;
    } left[] = {
        {"HIGHS.DAT.zaxtmp" + gone + ".a1B2c3", true, true},
        {"SETTINGS.CFG.zaxtmp" + gone + ".Zz9yX8", true, true},
        {"HIGHS.DAT.zaxtmp" + gone + ".fresh1", false, false}, // may be under way
        {"HIGHS.DAT.zaxtmp" + alive + ".alive1", true, false}, // its writer runs
        {"HIGHS.DAT.new", true, false},                        // not the game's name
        {"HIGHS.DAT.zaxtmp" + gone + ".toolong1", true, false},
    };
    for (const auto& l : left) {
        g.dir.write(l.name, "half a table");
        if (l.old) {
            struct timespec times[2] = {{std::time(nullptr) - 3600, 0},
                                        {std::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, g.path(l.name).c_str(), times, 0);
        }
    }
    // A folder of that name is not a file the game wrote.
    fs::path folder = g.path("HIGHS.DAT.zaxtmp" + gone + ".folder");
    fs::create_directory(folder);
    Outcome out = runGame(g.dir.path, fixture::pastTitle + "after 0.5 quit\n");
    EXPECT_EQ(out.status, 0) << out.error;
    for (const auto& l : left)
        EXPECT_EQ(fs::exists(g.path(l.name)), !l.removed) << l.name;
    EXPECT_TRUE(fs::is_directory(folder));
}

// Two runs of the set-up program at once, each changing one setting of a
// file: both changes stay, as the second reads the file again under the
// lock before it writes. The edited level and its autosave, written by two
// processes at once over and over, are always one whole level or the other.
TEST(FaultRewrite, ConcurrentRewritesKeepEveryChange) {
    const std::string setup = std::string(ZAX_BINARY_DIR) + "/zaxball-setup";
    auto spawn = [](const std::vector<std::string>& args) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    };
    auto finish = [](pid_t pid) {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ::usleep(10000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    };
    struct Pair {
        const char* file;
        std::vector<std::string> first, second;
        std::string base;
        std::vector<std::string> expected; // lines both changes leave
    } pairs[] = {
        {"SETTINGS.CFG",
         {"--sound", "off"},
         {"--speed", "slow"},
         "0.001\r\n1\r\n",
         {"0.02\r", "0\r"}},
        {"window.cfg",
         {"--scale", "3"},
         {"--fullscreen", "on"},
         "scale 0\nfullscreen no\naspect yes\n",
         {"scale 3 ", "fullscreen yes"}},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.file);
        fixture::TempDir dir;
        for (int round = 0; round < 20; ++round) {
            dir.write(p.file, p.base);
            auto args = [&](const std::vector<std::string>& change) {
                std::vector<std::string> a = {setup, "--dir", dir.path.string()};
                a.insert(a.end(), change.begin(), change.end());
                return a;
            };
            pid_t a = spawn(args(p.first)), b = spawn(args(p.second));
            EXPECT_EQ(finish(a), 0);
            EXPECT_EQ(finish(b), 0);
            std::string text = dir.read(p.file);
            for (const auto& line : p.expected)
                EXPECT_NE(text.find(line), std::string::npos) << "round " << round << ":\n" << text;
        }
    }

    for (const char* name : {"mine.zxb", "mine.zxb.autosave"}) {
        SCOPED_TRACE(name);
        fixture::TempDir dir;
        zax::setGameDirectory(dir.path);
        zax::edit::Level one, two;
        one.wallStyle = 1;
        two.cells.fill(2);
        fs::path file = dir.path / name;
        std::string error;
        ASSERT_TRUE(zax::edit::writeLevel(file, one, error)) << error;
        std::vector<pid_t> writers;
        for (const auto* level : {&one, &two}) {
            pid_t pid = ::fork();
            if (pid == 0) {
                std::string e;
                for (int i = 0; i < 200; ++i)
                    if (!zax::edit::writeLevel(file, *level, e)) ::_exit(1);
                ::_exit(0);
            }
            writers.push_back(pid);
        }
        for (int i = 0; i < 400; ++i) {
            std::string why;
            auto read = zax::edit::readLevel(file, why);
            ASSERT_TRUE(read) << why;
            ASSERT_TRUE(*read == one || *read == two);
        }
        for (pid_t w : writers)
            EXPECT_EQ(finish(w), 0);
    }
}

} // namespace more
