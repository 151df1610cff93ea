// Every data file the game reads, broken in each way a disk can break it,
// through the real program: what the player sees, the exit status, and the
// files afterwards (nothing lost, nothing but the table rewritten).
#include <sys/mount.h>

#include <algorithm>
#include <cstring>

#include "fault_fixture.h"
#include "video/images.h"

namespace {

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

} // namespace
