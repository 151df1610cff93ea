// The sound bank file: reading it, and what start-up shows when it is not a
// bank the game can use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "fixture.h"
#include "host/state_report.h"
#include "sound/sound.h"
#include "video/images.h"

namespace sound_bank_test {

// Builds a bank file: `head`, the count as two bytes, low byte first, then `recordBytes` of fill.
// The fill runs 1 to 50 and starts over with each 50-byte record. Count and length are
// independent, so a file can announce more records than it holds.
std::vector<std::uint8_t> bankBytes(const std::string& head, int count, std::size_t recordBytes) {
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    // The masks keep the low 16 bits, so out-of-range counts can be written too: 2185 becomes 89
    // 08 in hex, and -1 becomes FF FF.
    bytes.push_back(static_cast<std::uint8_t>(count & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((count >> 8) & 0xFF));
    for (std::size_t i = 0; i < recordBytes; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i % 50 + 1));
    return bytes;
}

// The bank a well-formed file of `count` records gives: record k holds bytes
// 1..30 of its 50 (the fill pattern above), never the 20 trailing ones.
void expectPatternRecords(int count) {
    // A failed ASSERT leaves only this helper, and needs it to return void; the calling test goes
    // on.
    ASSERT_EQ(zax::soundBank.size(), static_cast<std::size_t>(count));
    for (const auto& record : zax::soundBank)
        for (int i = 0; i < zax::soundRecordBytes; ++i)
            EXPECT_EQ(record.bytes[i], i + 1);
}

// The game directory and the sound bank are global, so both are set anew before each test.
// Otherwise records loaded by one test would still be there in the next.
struct BankDir : ::testing::Test {
    void SetUp() override {
        zax::setGameDirectory(dir.path);
        zax::createSoundBank();
    }
    fixture::TempDir dir;
};

TEST_F(BankDir, SixRecordsLoadWithoutTheirTrailingBytes) {
    dir.write("ZAXBALL.SND", bankBytes("SL10", 6, 6 * 50));
    // -1 is the status of a successful read; 0, 1 and 2 are the failures listed in
    // StatusOfEachKindOfFile.
    EXPECT_EQ(zax::readSoundBank("ZAXBALL.SND"), -1);
    expectPatternRecords(6);
}

TEST_F(BankDir, StartsWithFiveHundredZeroRecords) {
    ASSERT_EQ(zax::soundBank.size(), 500u);
    for (const auto& record : zax::soundBank)
        for (auto b : record.bytes)
            EXPECT_EQ(b, 0);
}

TEST_F(BankDir, StatusOfEachKindOfFile) {
    // The signature is judged before the version: `LS11` is wrong in both and gives 1. A file with
    // just `SL` passes the first check and fails the second, giving 2.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int status;
    } cases[] = {
        {"empty", {}, 0},
        {"wrong signature", bankBytes("XL10", 6, 300), 1},
        {"wrong signature and version", bankBytes("LS11", 6, 300), 1},
        {"newer version", bankBytes("SL11", 6, 300), 2},
        {"only the signature", {'S', 'L'}, 2},
        {"one byte", {'S'}, 1},
    };
    for (const auto& c : cases) {
        dir.write("ZAXBALL.SND", c.bytes);
        EXPECT_EQ(zax::readSoundBank("ZAXBALL.SND"), c.status) << c.what;
    }
}

TEST_F(BankDir, MissingFileIsStatusZeroAndStaysMissing) {
    EXPECT_EQ(zax::readSoundBank("ZAXBALL.SND"), 0);
    EXPECT_FALSE(dir.exists("ZAXBALL.SND"));
    // A failed read leaves the 500 records made in SetUp in place.
    EXPECT_EQ(zax::soundBank.size(), 500u);
}

TEST_F(BankDir, ShortFileReadsMissingBytesAsZero) {
    // Two records announced, one and a half present.
    dir.write("ZAXBALL.SND", bankBytes("SL10", 2, 50 + 10));
    EXPECT_EQ(zax::readSoundBank("ZAXBALL.SND"), -1);
    ASSERT_EQ(zax::soundBank.size(), 2u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(zax::soundBank[0].bytes[i], i + 1);
        // The fill restarts at offset 50, so the ten bytes present of the second record are 1 to
        // 10; from index 10 on they must read as zero.
        EXPECT_EQ(zax::soundBank[1].bytes[i], i < 10 ? i + 1 : 0) << i;
    }
}

TEST_F(BankDir, LargestCountLoads) {
    // 2184 is the last count accepted; CountOutOfRangeIsError9 shows 2185 failing.
    dir.write("ZAXBALL.SND", bankBytes("SL10", 2184, 2184 * 50));
    EXPECT_EQ(zax::readSoundBank("ZAXBALL.SND"), -1);
    expectPatternRecords(2184);
}

TEST_F(BankDir, NameIsFoundRegardlessOfCase) {
    // The lower-case name matters on file systems that tell case apart, where opening the
    // upper-case name directly would fail.
    dir.write("zaxball.snd", bankBytes("SL10", 6, 300));
    EXPECT_EQ(zax::readSoundBank("ZAXBALL.SND"), -1);
    EXPECT_EQ(zax::soundBank.size(), 6u);
}

// The whole start-up with sound on, over a bank file of the given bytes
// (none: no file); the exit status and the screen the program ended on.
struct StartUp {
    int status;
    std::map<std::string, std::string> state;
};

StartUp startWithBank(const fixture::TempDir& dir, const std::vector<std::uint8_t>* bank,
                      const std::string& script = "") {
    // The standard files come first, so that the settings, picture and bank written next replace
    // any of the same name.
    fixture::writeGameFiles(dir);
    dir.write("SETTINGS.CFG", "0.001\r\n1\r\n");
    // A black title picture, so that every line written over it reads back.
    dir.write("RETRO.FSI", zax::encodePictureFile(std::array<std::uint8_t, 64000>{}));
    if (bank) dir.write("ZAXBALL.SND", *bank);
    StartUp result;
    result.status = fixture::runScript(dir, script);
    // The report goes into a directory of its own, so the game directory stays as the program left
    // it and the caller can check which files are there.
    fixture::TempDir out;
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before readState opens it.
    std::ofstream(out.path / "end.txt", std::ios::binary) << zax::stateReport(0);
    result.state = fixture::readState(out.path / "end.txt");
    return result;
}

TEST(SoundBankStartUp, BadBankEndsTheProgramWithItsMessage) {
    // nullopt means no file at all, while an empty vector is a file of zero bytes; both end with
    // the same message.
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> bank;
        std::string message;
    } cases[] = {
        {"missing", std::nullopt, "Error: file not found."},
        {"empty", std::vector<std::uint8_t>{}, "Error: file not found."},
        {"wrong signature", bankBytes("AB10", 6, 300), "Unknown file format!"},
        {"newer version", bankBytes("SL11", 6, 300), "Advanced file format encoutered."},
    };
    for (const auto& c : cases) {
        fixture::TempDir dir;
        auto run = startWithBank(dir, c.bank ? &*c.bank : nullptr);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.state["mode"], "graphics") << c.what;
        // The title picture covered the start-up lines; the message stands
        // alone on row 3, the empty line after it moved the cursor on.
        for (int row = 1; row <= 25; ++row) {
            char name[16];
            std::snprintf(name, sizeof name, "row %02d", row);
            std::string expected = row == 3 ? c.message : "";
            // The report gives a row at its full width of 40 columns, so the expected text is
            // padded with spaces to compare equal.
            expected.resize(40, ' ');
            EXPECT_EQ(run.state[name], expected) << c.what << " " << name;
        }
        EXPECT_EQ(run.state["cursorRow"], "5") << c.what;
        if (!c.bank) {
            EXPECT_FALSE(dir.exists("ZAXBALL.SND")) << "a missing bank was created";
        }
    }
}

TEST(SoundBankStartUp, CountOutOfRangeIsError9) {
    // The counts lie on both sides of the accepted range: 0 and -1 below it, 2185 just above the
    // largest, and 32767, the highest signed 16-bit value.
    for (int count : {0, -1, 2185, 32767}) {
        fixture::TempDir dir;
        auto bank = bankBytes("SL10", count, 300);
        auto run = startWithBank(dir, &bank, "at 30 key space\n");
        EXPECT_EQ(run.status, 1) << count;
        EXPECT_EQ(run.state["mode"], "text") << count;
        const std::string line = "An unexpected program error has occured.  The error code was: 9 ";
        const std::string& row = run.state["row 01"];
        EXPECT_EQ(row.substr(0, line.size()), line) << count;
        // Only spaces may follow the message, whatever the width of the row.
        EXPECT_EQ(row.find_first_not_of(' ', line.size()), std::string::npos) << count;
    }
}

TEST(SoundBankStartUp, GoodBankReachesTheMainScreen) {
    fixture::TempDir dir;
    auto bank = bankBytes("SL10", 6, 300);
    fixture::writeGameFiles(dir);
    dir.write("SETTINGS.CFG", "0.001\r\n1\r\n");
    dir.write("ZAXBALL.SND", bank);
    std::string stateFile = (dir.path / "s.txt").string();
    // The state is taken while the game is running, not after its end as in startWithBank, so it
    // shows the screen reached.
    int status = fixture::runScript(dir, "at 20 state " + stateFile + "\nafter 0 quit\n");
    EXPECT_EQ(status, 0);
    auto state = fixture::readState(stateFile);
    EXPECT_EQ(state["soundOn"], "1");
    EXPECT_NE(state["row 14"].find("Press any key.."), std::string::npos) << state["row 14"];
    // The bank is global and outlives the run, so the records the game loaded can still be
    // compared here.
    expectPatternRecords(6);
}

} // namespace sound_bank_test
