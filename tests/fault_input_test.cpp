// Inputs at their limits: demo indexes, script times, frame delays, short
// sprite files, the PC's glyphs outside printable ASCII, and the memory of
// a headless run with sound.
#include <cmath>

#include "base/files.h"
#include "engine_fixture.h"
#include "fault_fixture.h"
#include "front/settings.h"
#include "host/demo.h"
#include "host/headless.h"
#include "host/script.h"
#include "program_run.h"
#include "video/font.h"

namespace fault_input_test {

using namespace fault;

struct TextCase {
    const char* text;
    const char* error; // "" when valid
};

TEST(FaultInput, DemoIndexesBeyondTheLimitAreRejected) {
    const TextCase cases[] = {
        {"zaxball-demo 1\nseed 1\nkey 9223372036854775807 97 0\n", "line 3: key out of range"},
        {"zaxball-demo 1\nseed 1\nkey 2147483648 97 0\n", "line 3: key out of range"},
        {"zaxball-demo 1\nseed 1\nend 9223372036854775807\n",
         "line 3: end out of range (at most 2147483647)"},
        {"zaxball-demo 1\nseed 1\nkey 5 97 0\nend 2147483648\n",
         "line 4: end out of range (at most 2147483647)"},
        {"zaxball-demo 1\nseed 1\nkey 2147483647 97 0\n", ""},
        {"zaxball-demo 1\nseed 1\nend 2147483647\n", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        zax::Demo demo = zax::parseDemo(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    zax::Demo last = zax::parseDemo(cases[4].text, error);
    EXPECT_EQ(last.end, 2147483648L); // the read after the last key, no overflow
}

TEST(FaultInput, ScriptTimesMustBeFiniteAndWithinTheLimit) {
    const TextCase cases[] = {
        {"at inf key space\n", "line 1: expected 'at SECONDS' or 'after SECONDS'"},
        {"at 1\nat nan quit\n", "line 1: missing action"},
        {"at 1 key a\nafter -inf quit\n", "line 2: expected 'at SECONDS' or 'after SECONDS'"},
        {"at 1e15 quit\n", "line 1: the time lies more than 1000000 seconds after the start"},
        {"at 1 key a\nafter 6e5 key b\nafter 6e5 quit\n",
         "line 3: the time lies more than 1000000 seconds after the start"},
        {"after 1e308 key a\nafter 1e308 quit\n",
         "line 1: the time lies more than 1000000 seconds after the start"},
        {"at 1000000 quit\n", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        zax::parseScript(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Through the program: the bad line is named and the run ends at once.
TEST(FaultInput, ProgramRejectsEndlessScriptsAndDemos) {
    GameCopy g;
    Outcome script = runGame(g.dir.path, "at 4 key space\nat 1e15 quit\n", false, "timeout 60 ");
    EXPECT_EQ(script.status, 2);
    EXPECT_NE(script.error.find("line 2: the time lies more than 1000000 seconds"),
              std::string::npos)
        << script.error;

    fixture::TempDir work;
    work.write("endless.demo", "zaxball-demo 1\nseed 1\nkey 5 32 57\nend 9223372036854775807\n");
    std::string command = "timeout 60 " + quoted(ZAX_GAME_EXE) + " --headless --dir " +
                          quoted(g.dir.path.string()) + " --play " +
                          quoted((work.path / "endless.demo").string()) + " 2>" +
                          quoted((work.path / "err.txt").string());
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_NE(work.read("err.txt").find("line 4: end out of range"), std::string::npos)
        << work.read("err.txt");
}

// A demo whose end lies beyond reach (its last key long gone, or no key at
// all) stops once the game has waited ten minutes of game time for a key,
// and says so; a demo whose keys come in time plays to its end.
TEST(FaultInput, DemoWithAFarEndStopsAfterTenMinutesWithoutAKey) {
    GameCopy g;
    struct Case {
        const char* what;
        const char* demo;
        int status;
        const char* message;
    } cases[] = {
        {"only an end", "zaxball-demo 1\nseed 1\nend 2147483647\n", 2,
         "no key for 10 minutes of game time, before its end at key read 2147483647"},
        {"a key, then a far end", "zaxball-demo 1\nseed 1\nkey 5 32 57\nend 2000000000\n", 2,
         "before its end at key read 2000000000"},
        {"a far key", "zaxball-demo 1\nseed 1\nkey 2000000000 32 57\n", 2,
         "before its next key at key read 2000000000"},
        {"an end within reach", "zaxball-demo 1\nseed 1\nkey 5 32 57\nend 900\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir work;
        work.write("far.demo", c.demo);
        auto r = program::run({ZAX_GAME_EXE, "--headless", "--dir", g.dir.path.string(), "--play",
                               (work.path / "far.demo").string()},
                              {}, "", 60);
        EXPECT_FALSE(r.stopped) << "the playback did not end";
        EXPECT_EQ(r.status, c.status) << r.err;
        if (*c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

// What the programs say names the real cause: the call that failed, or what
// the file is.
TEST(FaultInput, MessagesNameTheRealCause) {
    GameCopy g;
    fixture::TempDir work;
    fs::create_directory(work.path / "folder.zxb");
    ::mkfifo((work.path / "fifo.zxb").c_str(), 0644);
    const std::string level = std::string(ZAX_BINARY_DIR) + "/zaxball-level";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{level, "check", (work.path / "folder.zxb").string()}, "it is a directory"},
        {{level, "check", (work.path / "fifo.zxb").string()}, "it is a FIFO"},
        {{level, "check", (work.path / "none.zxb").string()}, "no such file"},
        {{ZAX_GAME_EXE, "--dir", g.dir.path.string(), "--play-level", ""},
         "--play-level needs the name of a level"},
        {{ZAX_GAME_EXE, "--headless", "--dir", g.dir.path.string(), "--script",
          (work.path / "folder.zxb").string()},
         "it is a directory, not a regular file"},
        {{ZAX_GAME_EXE, "--headless", "--dir", g.dir.path.string(), "--play",
          (work.path / "fifo.zxb").string()},
         "cannot read demo " + (work.path / "fifo.zxb").string() + ": it is a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        auto r = program::run(c.args, {{"ASAN_OPTIONS", "detect_leaks=0"}}, "", 20);
        EXPECT_FALSE(r.stopped);
        EXPECT_NE(r.status, 0);
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
    if (canMakeDevices()) {
        ::mknod((work.path / "zero.zxb").c_str(), S_IFCHR | 0666, makedev(1, 5));
        auto r = program::run({level, "check", (work.path / "zero.zxb").string()}, {}, "", 20);
        EXPECT_FALSE(r.stopped);
        EXPECT_NE(r.out.find("it is a character device"), std::string::npos) << r.out << r.err;
    }

    // The set-up program where the player's configuration folder cannot be
    // made: the reason is the permission, not a missing file.
    if (canRunAsNobody()) {
        fixture::TempDir home;
        fs::create_directory(home.path / "config");
        fs::permissions(home.path / "config", fs::perms(0555));
        fs::permissions(home.path, fs::perms(0755));
        auto r = program::run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups", std::string(ZAX_BINARY_DIR) + "/zaxball-setup",
                               "--dir", (home.path / "config/zaxball").string(), "--sound", "off"},
                              {}, "", 20);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot make the directory " +
                             (home.path / "config/zaxball").string() + ": Permission denied"),
                  std::string::npos)
            << r.err;
    }
}

// A frame delay that is not finite or absurdly long waits the documented
// limit (or nothing, for a delay that is not a number); others stay.
TEST(FaultInput, FrameDelayIsKeptWithinTheLimit) {
    struct Case {
        const char* text;
        const char* stateValue; // frameDelay in the state report
    } cases[] = {
        {"1e30", "1"},      {"inf", "1"}, {"nan", "0"},     {"2.5", "1"}, {"1", "1"},
        {"0.002", "0.002"}, {"-5", "-5"}, {"-inf", "-inf"}, {"0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        GameCopy g;
        g.dir.write("SETTINGS.CFG", std::string(c.text) + "\r\n0\r\n");
        Outcome out = runGame(g.dir.path, fixture::pastTitle + "after 0.5 key 1\nafter 7.5 quit\n",
                              false, "timeout 60 ");
        EXPECT_EQ(out.status, 0) << out.error;
        EXPECT_EQ(out.state["frameDelay"], c.stateValue);
        EXPECT_EQ(out.state["gameMode"], "1"); // the campaign is being played
    }
    EXPECT_EQ(zax::frameDelayInRange(0.25f), 0.25f);
}

// A sprite file is read as long as its length is met, whatever its own size
// says; past the file's pixels the slot's zeros are drawn.
class FaultSprite : public fixture::ImageFileTest {};

TEST_F(FaultSprite, SpriteLargerThanItsFileDrawsZerosPastThePixels) {
    std::vector<std::uint8_t> data = {160, 0, 20, 0}; // 20 x 20
    data.resize(104, 6);                              // but only 100 pixels
    dir.write("BLOCK1.BSG", zax::encodeImageFile(0xA000, 0, data));
    zax::fillRect(0, 0, 319, 199, 9);
    EXPECT_EQ(exitStatusOf([] { zax::loadImageFile("BLOCK1.BSG", &zax::sprites.blockSprites[1]); }),
              -1);
    zax::putSprite(40, 60, zax::sprites.blockSprites[1]);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(zax::getPixel(40 + x, 60 + y), y < 5 ? 6 : 0) << x << "," << y;
    EXPECT_EQ(zax::getPixel(39, 60), 9);
    EXPECT_EQ(zax::getPixel(60, 79), 9);
}

std::vector<unsigned char> glyphRows(unsigned char c) {
    const unsigned char* g = zax::glyphFor(c);
    return {g, g + 8};
}

bool blank(unsigned char c) {
    for (auto row : glyphRows(c))
        if (row) return false;
    return true;
}

// The PC's glyphs: the control pictures of 1..31 and 127, and for 128..255
// the console font's glyph of the same character where it has one.
TEST(FaultGlyphs, PcGlyphsOutsidePrintableAscii) {
    for (int c = 1; c < 32; ++c)
        EXPECT_FALSE(blank(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(blank(127));
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(255)); // a no-break space
    // The left arrow of Esc: its shaft, a full row.
    EXPECT_EQ(glyphRows(27)[3], 0xFE);
    // Accented letters share their letter's rows below the accent.
    struct Same {
        unsigned char code, letter;
        int fromRow, toRow;
    } letters[] = {
        {130, 'e', 2, 7}, {138, 'e', 2, 7}, {133, 'a', 2, 7}, {164, 'n', 2, 7}, {128, 'C', 0, 5}};
    for (const auto& l : letters) {
        SCOPED_TRACE(l.code);
        auto accented = glyphRows(l.code), plain = glyphRows(l.letter);
        EXPECT_NE(accented, plain);
        for (int r = l.fromRow; r <= l.toRow; ++r)
            EXPECT_EQ(accented[r], plain[r]) << "row " << r;
    }
    // Characters the font does not have stay blank: box drawing, blocks.
    for (unsigned char c : {0xB3, 0xC4, 0xDB, 0xFE})
        EXPECT_TRUE(blank(c)) << int(c);
    // Printable ASCII still reads back as itself.
    for (int c = 33; c < 127; ++c) {
        for (int other = 1; other < 256; ++other) {
            if (other == c || (other >= 32 && other < 127)) continue;
            ASSERT_NE(glyphRows(static_cast<unsigned char>(other)),
                      glyphRows(static_cast<unsigned char>(c)))
                << other << " looks like " << c;
        }
    }
}

// An Esc typed into the name shows the PC's arrow where it was typed.
TEST(FaultGlyphs, EscInAHighScoreNameShowsItsArrow) {
    GameCopy g;
    std::string table;
    for (int i = 0; i < 10; ++i)
        table += std::to_string(i == 9 ? -1 : 9 - i) + ",\"P\"\r\n";
    g.dir.write("HIGHS.DAT", table);
    fixture::TempDir work;
    Outcome out = runGame(
        g.dir.path, fixture::pastTitle +
                        "after 0.5 key 1\nafter 0.5 key esc\nafter 2.5 key space\n"
                        "after 0.5 type AB\nafter 0.1 key esc\nafter 0.1 type C\nafter 0.3 state " +
                        (work.path / "name.txt").string() + "\nafter 0.5 quit\n");
    EXPECT_EQ(out.status, 0) << out.error;
    auto name = fixture::readState(work.path / "name.txt");
    // A cell that is not printable ASCII reads back as '?'.
    EXPECT_EQ(name["row 02"].substr(17, 4), "AB?C");
}

void expectNoPortWrites(const zax::HeadlessHost& host) {
    EXPECT_TRUE(host.portWrites.empty()) << host.portWrites.size() << " writes kept";
}
void expectPortWrites(const zax::HeadlessHost& host) {
    EXPECT_FALSE(host.portWrites.empty());
}

// Without --wav a headless run keeps none of the sound chip's writes, so it
// does not grow however long it runs; with --wav it keeps them all.
TEST(FaultInput, HeadlessRunKeepsSoundWritesOnlyForAWav) {
    GameCopy g;
    g.dir.write("SETTINGS.CFG", "0\r\n1\r\n"); // sound on
    fixture::TempDir work;
    work.write("run.script", fixture::pastTitle + "after 0.5 key 1\nafter 25.5 quit\n");
    zax::Options options;
    options.dir = g.dir.path.string();
    options.seed = 1;
    options.headless = true;
    options.script = (work.path / "run.script").string();
    EXPECT_EQ(zax::runHeadless(options, expectNoPortWrites), 0);
    options.wav = (work.path / "run.wav").string();
    EXPECT_EQ(zax::runHeadless(options, expectPortWrites), 0);
}

} // namespace fault_input_test
