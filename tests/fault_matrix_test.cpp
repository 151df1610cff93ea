// Every data file the game reads, broken in each way a disk can break it,
// through the real program: what the player sees, the exit status, and the
// files afterwards (nothing lost, nothing but the table rewritten).
#include <sys/mount.h>

#include <algorithm>
#include <cstring>

#include "base/files.h"
#include "fault_fixture.h"
#include "level_file.h"
#include "program_run.h"
#include "video/images.h"

namespace fault_matrix_test {

using namespace fault;

enum class Seen { fatal, setupScreen, missingBox, soundMessage, plays };

struct Expect {
    Seen seen;
    int code = 0;          // for the fatal screen
    bool boxFirst = false; // the missing-file box came before the fatal screen
    const char* message = "";
};

// How one file is broken.
enum class Damage { missing, empty, oneByte, half, directory, unreadable };

const char* nameOf(Damage d) {
    switch (d) {
    case Damage::missing: return "missing";
    case Damage::empty: return "empty";
    case Damage::oneByte: return "one byte";
    case Damage::half: return "half";
    case Damage::directory: return "a directory";
    case Damage::unreadable: return "unreadable";
    }
    return "";
}

void damage(const fs::path& file, Damage d) {
    std::string whole = readFile(file);
    switch (d) {
    case Damage::missing: fs::remove(file); break;
    case Damage::empty: std::ofstream(file, std::ios::binary | std::ios::trunc); break;
    case Damage::oneByte:
        std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, 1);
        break;
    case Damage::half:
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << whole.substr(0, whole.size() / 2);
        break;
    case Damage::directory:
        fs::remove(file);
        fs::create_directory(file);
        break;
    case Damage::unreadable: fs::permissions(file, fs::perms::none); break;
    }
}

// What the player sees for each damage of one kind of file. A file that is
// not there to read (missing, a directory, unreadable) is error 53; one that
// is there but short is error 54 (images) or 62 (text read past its end).
struct FileCase {
    std::string name;
    Expect missing; // also a directory and unreadable
    Expect empty;
    Expect oneByte;
    Expect half;
};

const Expect image54{Seen::fatal, 54}, text62{Seen::fatal, 62}, box{Seen::missingBox};
// The campaign and the table go on reading the file that did not open.
const Expect readsUnopened{Seen::fatal, 52, true};
const Expect bankMissing{Seen::soundMessage, 0, false, "Error: file not found."};

// Every sprite file the game loads, the pictures of the start, the settings,
// the bank, the first level and the table.
std::vector<FileCase> fileCases() {
    std::vector<FileCase> files = {
        {"SETTINGS.CFG", {Seen::setupScreen}, text62, text62, text62},
        {"RETRO.FSI", box, image54, image54, image54},
        {"ZAXBALL.FSI", box, image54, image54, image54},
        // Half a bank: the missing records play as silence.
        {"ZAXBALL.SND",
         bankMissing,
         bankMissing,
         {Seen::soundMessage, 0, false, "Unknown file format!"},
         {Seen::plays}},
        {"level1.zxb", readsUnopened, text62, text62, text62},
        {"HIGHS.DAT", readsUnopened, text62, text62, text62},
    };
    for (const auto& sprite : zax::spriteFiles())
        files.push_back({sprite.name, box, image54, image54, image54});
    return files;
}

// Start-up, the campaign, Esc (a loss: the table is read and rewritten), the
// high score list, and a state every half second to catch the message box.
std::string matrixScript(const fs::path& work) {
    std::vector<std::pair<double, std::string>> lines = {
        {4, "key space"}, {4.5, "key 1"},     {5, "key esc"},    {7.5, "key space"}, {8, "key 4"},
        {9, "key space"}, {9.5, "key space"}, {10, "key space"}, {10.5, "quit"}};
    for (int i = 1; i <= 20; ++i)
        lines.push_back(
            {i * 0.5 - 0.01, "state " + (work / ("s" + std::to_string(i) + ".txt")).string()});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string s;
    for (const auto& [t, action] : lines)
        s += "at " + std::to_string(t) + " " + action + "\n";
    return s;
}

bool sawMissingBox(const fs::path& work) {
    for (int i = 1; i <= 20; ++i) {
        auto s = fixture::readState(work / ("s" + std::to_string(i) + ".txt"));
        if (s["row 14"].find("That file does not exist!") != std::string::npos) return true;
    }
    return false;
}

void giveToNobody(const fs::path& dir) {
    ::chown(dir.c_str(), nobodyId, nobodyId);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ::lchown(e.path().c_str(), nobodyId, nobodyId);
}

TEST(FaultMatrix, EachDataFileBrokenEachWay) {
    const Damage damages[] = {Damage::missing, Damage::empty,     Damage::oneByte,
                              Damage::half,    Damage::directory, Damage::unreadable};
    bool nobody = canRunAsNobody();
    if (!nobody) std::cout << "[  SKIPPED ] unreadable files: no way to run as an ordinary user\n";
    for (const auto& f : fileCases()) {
        for (Damage d : damages) {
            if (d == Damage::unreadable && !nobody) continue;
            SCOPED_TRACE(f.name + " " + nameOf(d));
            GameCopy g;
            g.dir.write("SETTINGS.CFG", "0\r\n1\r\n"); // sound on: the bank is read too
            g.dir.write("HIGHS.DAT", handMadeTable());
            auto before = snapshot(g.dir.path);
            damage(g.path(f.name), d);
            if (d == Damage::unreadable) giveToNobody(g.dir.path);
            fixture::TempDir work;
            if (d == Damage::unreadable) giveToNobody(work.path);
            Outcome out = runGame(g.dir.path, matrixScript(work.path), d == Damage::unreadable,
                                  "timeout 120 ");
            bool gone = d == Damage::missing || d == Damage::directory || d == Damage::unreadable;
            const Expect& e = gone                   ? f.missing
                              : d == Damage::empty   ? f.empty
                              : d == Damage::oneByte ? f.oneByte
                                                     : f.half;
            EXPECT_EQ(out.signal, 0);
            switch (e.seen) {
            case Seen::fatal:
                EXPECT_EQ(out.status, 1) << out.error;
                EXPECT_EQ(out.state["mode"], "text");
                EXPECT_EQ(out.state["row 01"].substr(0, 65), fatalLine(e.code));
                break;
            case Seen::setupScreen:
                EXPECT_EQ(out.status, 1) << out.error;
                EXPECT_EQ(out.state["row 01"].substr(0, 38),
                          "Please run the SETUP.EXE file first...");
                break;
            case Seen::missingBox:
                EXPECT_EQ(out.status, 0) << out.error;
                EXPECT_EQ(out.state["mode"], "graphics");
                EXPECT_TRUE(sawMissingBox(work.path));
                break;
            case Seen::soundMessage: {
                EXPECT_EQ(out.status, 1) << out.error;
                bool shown = false;
                for (const auto& [key, value] : out.state)
                    if (key.rfind("row ", 0) == 0 && value.find(e.message) != std::string::npos)
                        shown = true;
                EXPECT_TRUE(shown) << e.message;
                break;
            }
            case Seen::plays:
                EXPECT_EQ(out.status, 0) << out.error;
                EXPECT_EQ(out.state["mode"], "graphics");
                EXPECT_FALSE(sawMissingBox(work.path));
                break;
            }
            if (e.boxFirst) {
                EXPECT_TRUE(sawMissingBox(work.path));
            }
            // Nothing else touched; the table whole, old or rewritten.
            auto after = snapshot(g.dir.path);
            for (const auto& [name, content] : before) {
                if (name == f.name) continue;
                if (name == "HIGHS.DAT") {
                    EXPECT_TRUE(after[name] == content || after[name] == rewrittenTable());
                } else {
                    EXPECT_EQ(after[name], content) << name;
                }
            }
            for (const auto& [name, content] : after)
                EXPECT_TRUE(before.count(name)) << "new file " << name;
            fs::file_type type = fs::symlink_status(g.path(f.name)).type();
            EXPECT_EQ(type, d == Damage::missing     ? fs::file_type::not_found
                            : d == Damage::directory ? fs::file_type::directory
                                                     : fs::file_type::regular);
        }
    }
}

// A game directory the player cannot write to: the game plays, and the
// rewrite of the table reaches the fatal screen with the table untouched.
TEST(FaultMatrix, ReadOnlyGameDirectory) {
    struct Way {
        const char* what;
        bool asNobody;
    } ways[] = {{"directory mode 555, an ordinary user", true},
                {"read-only bind mount, root", false}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        GameCopy g;
        g.dir.write("HIGHS.DAT", handMadeTable());
        auto before = snapshot(g.dir.path);
        struct Unmount {
            fs::path p;
            bool on = false;
            ~Unmount() {
                if (on) ::umount2(p.c_str(), MNT_DETACH);
            }
        } unmount{g.dir.path};
        if (w.asNobody) {
            if (!canRunAsNobody()) {
                std::cout << "[  SKIPPED ] " << w.what << ": no ordinary user here\n";
                continue;
            }
            fs::permissions(g.dir.path, fs::perms(0555));
        } else {
            if (::mount(g.dir.path.c_str(), g.dir.path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, g.dir.path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                        nullptr) != 0) {
                std::cout << "[  SKIPPED ] " << w.what << ": cannot mount here ("
                          << std::strerror(errno) << ")\n";
                ::umount2(g.dir.path.c_str(), MNT_DETACH);
                continue;
            }
            unmount.on = true;
        }
        Outcome out = runGame(g.dir.path, lossScript(), w.asNobody);
        EXPECT_EQ(out.status, 1) << out.error;
        EXPECT_EQ(out.state["row 01"].substr(0, 65), fatalLine(75));
        EXPECT_EQ(snapshot(g.dir.path), before);
        if (w.asNobody) fs::permissions(g.dir.path, fs::perms(0755));
    }
}

} // namespace fault_matrix_test

// Each file the game and its tools write, with something else in its place:
// every program that meets it ends in bounded time, says what the file is,
// and leaves it, and everything outside the game's folder, as it was.
namespace odd {

using namespace fault;

const std::string setupExe = std::string(ZAX_BINARY_DIR) + "/zaxball-setup";

// Ten seconds for a run of the set-up program: one that waits on the file
// fails here. The editor's picture waits for the check and the rating of
// the level: seconds of work under the sanitizers, which a loaded machine
// stretches past half a minute, so it gets the two minutes of a hang.
constexpr int editorLimitSeconds = 120;
program::Run tool(std::vector<std::string> args, int limitSeconds = 10) {
    return program::run(args, {{"ASAN_OPTIONS", "detect_leaks=0"}}, "", limitSeconds);
}

bool skipDevice(Odd o) {
    if ((o == Odd::linkToDevice || o == Odd::endlessDevice) && !canMakeDevices()) {
        std::cout << "[  SKIPPED ] " << nameOf(o) << ": cannot make device nodes here\n";
        return true;
    }
    return false;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Written back in place: a refusal names the file and why.
void expectRefusedWrite(const OddFile& f, const std::string& error) {
    EXPECT_TRUE(has(error, "cannot write " + f.path.string())) << error;
    EXPECT_TRUE(has(error, f.reason())) << error;
}

TEST(FaultMatrix, OddHighScoreTable) {
    for (Odd o : allOdd) {
        GameCopy g;
        fixture::TempDir outside;
        if (skipDevice(o)) continue;
        OddFile f(o, g.path("HIGHS.DAT"), outside.path, handMadeTable());
        SCOPED_TRACE(nameOf(o));
        auto before = snapshot(g.dir.path);
        // A loss, then a key for each screen the failure may show.
        Outcome out = runGame(g.dir.path,
                              fixture::pastTitle +
                                  "after 0.5 key 1\nafter 0.5 key esc\nafter 2.5 key space\n"
                                  "after 0.5 key space\nafter 1 key space\nafter 1 key space\n"
                                  "after 0.5 quit\n",
                              false, "timeout 10 ");
        EXPECT_NE(out.status, 124) << "the game hung";
        EXPECT_EQ(out.signal, 0);
        EXPECT_EQ(out.status, 1) << out.error;
        // Read through the link outside, but not written there.
        EXPECT_EQ(out.state["row 01"].substr(0, 65), fatalLine(o == Odd::linkOutside ? 75 : 52));
        EXPECT_TRUE(has(out.error, f.reason())) << out.error;
        EXPECT_EQ(snapshot(g.dir.path), before);
        f.expectUntouched(f.path);
        // The same refusal in the file layer itself, for each way in.
        zax::setGameDirectory(g.dir.path);
        std::string error;
        EXPECT_FALSE(zax::replaceWholeFile(f.path, "1,\"X\"\r\n", error));
        expectRefusedWrite(f, error);
        f.expectUntouched(f.path);
    }
}

TEST(FaultMatrix, OddSettings) {
    for (Odd o : allOdd) {
        GameCopy g;
        fixture::TempDir outside;
        if (skipDevice(o)) continue;
        OddFile f(o, g.path("SETTINGS.CFG"), outside.path);
        SCOPED_TRACE(nameOf(o));
        // The game: no settings to read is the set-up screen; the file a
        // link leads to outside is read (reading harms nothing).
        Outcome out = runGame(g.dir.path, "at 4 key space\nat 4.5 quit\n", false, "timeout 10 ");
        EXPECT_NE(out.status, 124) << "the game hung";
        EXPECT_EQ(out.signal, 0);
        if (o == Odd::linkOutside) {
            EXPECT_EQ(out.status, 0) << out.error;
        } else {
            EXPECT_EQ(out.status, 1) << out.error;
            EXPECT_EQ(out.state["row 01"].substr(0, 38), "Please run the SETUP.EXE file first...");
        }
        // The set-up program writes it.
        auto setup = tool({setupExe, "--dir", g.dir.path.string(), "--sound", "off"});
        EXPECT_FALSE(setup.stopped) << "zaxball-setup hung";
        EXPECT_EQ(setup.status, 1) << setup.err;
        expectRefusedWrite(f, setup.err);
        f.expectUntouched(f.path);
    }
}

TEST(FaultMatrix, OddWindowPreferences) {
    for (Odd o : allOdd) {
        GameCopy g;
        fixture::TempDir outside;
        if (skipDevice(o)) continue;
        OddFile f(o, g.path("window.cfg"), outside.path);
        SCOPED_TRACE(nameOf(o));
        auto show = tool({setupExe, "--dir", g.dir.path.string(), "--show"});
        EXPECT_FALSE(show.stopped) << "zaxball-setup --show hung";
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_TRUE(has(show.out, "scale       auto")) << show.out;
        // A file that is there but is not one says what it is; a dangling
        // link reads as no file, and the file outside is read.
        if (o != Odd::danglingLink && o != Odd::linkOutside) {
            EXPECT_TRUE(has(show.err, f.reason())) << show.err;
        }
        auto set = tool({setupExe, "--dir", g.dir.path.string(), "--scale", "3"});
        EXPECT_FALSE(set.stopped) << "zaxball-setup hung";
        EXPECT_EQ(set.status, 1) << set.err;
        expectRefusedWrite(f, set.err);
        f.expectUntouched(f.path);
    }
}

TEST(FaultMatrix, OddEditedLevel) {
    for (Odd o : allOdd) {
        GameCopy g;
        fixture::TempDir outside, work;
        if (skipDevice(o)) continue;
        OddFile f(o, g.path("mine.zxb"), outside.path);
        SCOPED_TRACE(nameOf(o));
        auto edit = tool({ZAX_EDIT_EXE, "--dir", g.dir.path.string(), "--shot",
                          (work.path / "shot.png").string(), "mine"},
                         editorLimitSeconds);
        EXPECT_FALSE(edit.stopped) << "the editor hung";
        if (o == Odd::danglingLink) {
            EXPECT_EQ(edit.status, 0) << edit.err; // a new level, nothing made yet
        } else {
            EXPECT_EQ(edit.status, 1) << edit.err;
            EXPECT_TRUE(has(edit.err, o == Odd::linkOutside ? "of its 99 numbers" : f.reason()))
                << edit.err;
        }
        f.expectUntouched(f.path);
        // Saving it.
        zax::setGameDirectory(g.dir.path);
        std::string error;
        EXPECT_FALSE(zax::edit::writeLevel(f.path, zax::edit::Level{}, error));
        expectRefusedWrite(f, error);
        f.expectUntouched(f.path);
    }
}

TEST(FaultMatrix, OddAutosave) {
    for (Odd o : allOdd) {
        GameCopy g;
        fixture::TempDir outside, work;
        if (skipDevice(o)) continue;
        // An empty level: its check is quick, even under the sanitizers.
        g.dir.write("mine.zxb", zax::edit::formatLevel(zax::edit::Level{}));
        OddFile f(o, g.path("mine.zxb.autosave"), outside.path);
        SCOPED_TRACE(nameOf(o));
        auto edit = tool({ZAX_EDIT_EXE, "--dir", g.dir.path.string(), "--shot",
                          (work.path / "shot.png").string(), "mine"},
                         editorLimitSeconds);
        EXPECT_FALSE(edit.stopped) << "the editor hung";
        EXPECT_EQ(edit.status, 0) << edit.err;
        bool link = o == Odd::linkToDevice || o == Odd::danglingLink || o == Odd::linkOutside;
        if (link) {
            // Neither read nor written: it could lead anywhere.
            EXPECT_TRUE(has(edit.out, "is a symbolic link")) << edit.out;
            f.expectUntouched(f.path);
        } else {
            // Kept under a new name and said so, never removed.
            EXPECT_TRUE(has(edit.out, "kept as " + f.path.string() + ".damaged")) << edit.out;
            EXPECT_TRUE(has(edit.out, f.reason())) << edit.out;
            EXPECT_FALSE(fs::exists(fs::symlink_status(f.path)));
            f.expectUntouched(f.path.string() + ".damaged");
        }
        EXPECT_EQ(readFile(g.path("mine.zxb")), zax::edit::formatLevel(zax::edit::Level{}));
    }
}

} // namespace odd
