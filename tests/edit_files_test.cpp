// Level files in the editor: read as the game reads them, written in the
// campaign's layout, saved without ever leaving a half-written file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "fixture.h"
#include "level_file.h"

namespace edit_files_test {

using namespace zax::edit;
namespace fs = std::filesystem;

// Fills the 98 cells from their index: i * 7 % 14 is 0 for an even i and 7 for an odd one (0, 7,
// 0, 7...). The tests below share this one level as the value that must come back from a parse or
// a save.
Level sample() {
    Level l;
    l.wallStyle = 2;
    for (int i = 0; i < cellCount; ++i)
        l.cells[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 7) % 14);
    return l;
}

// Widens the 16-bit cells to the ints that are handed to fixture::levelText.
std::vector<int> cellsOf(const Level& l) {
    return std::vector<int>(l.cells.begin(), l.cells.end());
}

TEST(EditFiles, TheGamesThreeLayoutsReadAlike) {
    Level want = sample();
    // The wall style leads each text. `commas` has to be declared first, since the other two start
    // from its value while it is still just "2".
    std::string commas = std::to_string(want.wallStyle), lines = commas + "\n",
                blanks = commas + "   ";
    for (int i = 0; i < cellCount; ++i) {
        std::string n = std::to_string(want.cells[static_cast<std::size_t>(i)]);
        commas += "," + n;
        lines += n + "\r\n";
        // The tab before each number and the blank or newline after it make runs of mixed
        // separators, which must count as one gap and not as empty values.
        blanks += "\t" + n + (i % 14 == 13 ? "\n" : " ");
    }
    // The 2 given to levelText is the wall style and must match the one in sample().
    for (const std::string& text : {commas, lines, blanks, fixture::levelText(2, cellsOf(want))}) {
        std::string error;
        auto got = parseLevel(text, error);
        ASSERT_TRUE(got) << error << "\n" << text;
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(EditFiles, ValuesAreReadByTheGamesRules) {
    std::string text = "1x";
    // The first four cells get the odd values and the other 94 get 3. Expected: -1 and 14 are kept
    // as they are, 99999 stops at 32767, the largest 16-bit value, and a word without digits gives
    // 0. The "1x" in front still reads as 1.
    for (int i = 0; i < cellCount; ++i)
        text += i == 0 ? " -1" : i == 1 ? " 14" : i == 2 ? " 99999" : i == 3 ? " abc" : " 3";
    text += " 5 6 7"; // after the 99th number: not read
    std::string error;
    auto got = parseLevel(text, error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->wallStyle, 1);
    EXPECT_EQ(got->cells[0], -1);
    EXPECT_EQ(got->cells[1], 14);
    EXPECT_EQ(got->cells[2], 32767);
    EXPECT_EQ(got->cells[3], 0);
    EXPECT_EQ(got->cells[97], 3);
}

TEST(EditFiles, AShortFileSaysHowFarItGot) {
    struct Case {
        std::string text, error;
    };
    // Blanks and line ends alone count as no number, but an empty place between two commas counts
    // as one: "1" and 98 commas give the 1 and 97 empty places, 98 in all, and nothing is counted
    // after the last comma.
    const Case cases[] = {
        {"", "it ends after 0 of its 99 numbers"},
        {" \r\n\t", "it ends after 0 of its 99 numbers"},
        {"1 2 3", "it ends after 3 of its 99 numbers"},
        {"1" + std::string(98, ','), "it ends after 98 of its 99 numbers"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseLevel(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(EditFiles, WrittenInTheCampaignsLayout) {
    Level l;
    l.wallStyle = 3;
    l.at(0, 0) = 13;
    // The column comes first, then the row: (13, 6) is cell 6 * 14 + 13 = 97, the last one.
    l.at(13, 6) = 2;
    std::string text = formatLevel(l);
    std::string zeros = " 0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
    // Each number is padded to two characters with one blank between, so 13 starts its line and a
    // 0 has a blank before it. The five rows of zeros stand between the first and the last of the
    // seven rows.
    EXPECT_EQ(text, "3\n13  0  0  0  0  0  0  0  0  0  0  0  0  0\n" + zeros + zeros + zeros +
                        zeros + zeros + " 0  0  0  0  0  0  0  0  0  0  0  0  0  2\n");
    std::string error;
    // A refused text gives an empty result, which never equals a level, so this also checks that
    // the parse succeeded.
    EXPECT_EQ(parseLevel(text, error), l);
    EXPECT_EQ(parseLevel(formatLevel(sample()), error), sample());
}

TEST(EditFiles, SavingReplacesTheFileWhole) {
    fixture::TempDir dir;
    fs::path file = dir.path / "mine.zxb";
    dir.write("mine.zxb", "old contents");
    std::string error;
    ASSERT_TRUE(writeLevel(file, sample(), error)) << error;
    EXPECT_EQ(readLevel(file, error), sample());
    // Nothing but the level is left in the directory.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(EditFiles, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    fixture::TempDir dir;
    std::string error;
    EXPECT_FALSE(writeLevel(dir.path / "missing" / "mine.zxb", sample(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // A directory in the way of the rename: the temporary file goes again.
    fs::create_directory(dir.path / "taken.zxb");
    dir.write("taken.zxb/inside", "x");
    EXPECT_FALSE(writeLevel(dir.path / "taken.zxb", sample(), error));
    // The count doesn't go into subdirectories: taken.zxb is the one entry, and a temporary file
    // left behind would make it two.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // `error` still holds the message of the failed save, so finding none.zxb in it shows that the
    // read set its own.
    EXPECT_FALSE(readLevel(dir.path / "none.zxb", error));
    EXPECT_NE(error.find("none.zxb"), std::string::npos);
}

// A save treats the file the player keeps as the game treats its high score
// table: a link stays a link, the permissions stay, a read-only file stays.
TEST(EditFiles, ASaveKeepsTheFilesLinkAndPermissions) {
    struct Case {
        const char* what;
        fs::perms mode;
        bool viaLink;
        bool saved;
    };
    // Replacing a file by a rename needs write permission on its directory, not on the file, so a
    // read-only file has to be refused on purpose. The last case asks the same when the file is
    // reached through a link.
    const Case cases[] = {{"private file", fs::perms(0600), false, true},
                          {"shared with the group", fs::perms(0640), false, true},
                          {"through a symbolic link", fs::perms(0644), true, true},
                          {"read-only", fs::perms(0444), false, false},
                          {"read-only through a link", fs::perms(0444), true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        // A link is followed within the game's folders only.
        zax::setGameDirectory(dir.path);
        fs::create_directory(dir.path / "kept");
        dir.write("kept/mine.zxb", "old contents");
        // Set only after the contents are written, as a file already at 0444 could refuse them.
        fs::permissions(dir.path / "kept/mine.zxb", c.mode);
        fs::path named = dir.path / "kept/mine.zxb";
        if (c.viaLink) {
            named = dir.path / "mine.zxb";
            // The target is relative, so it is resolved from the directory that holds the link.
            fs::create_symlink("kept/mine.zxb", named);
        }
        std::string error;
        EXPECT_EQ(writeLevel(named, sample(), error), c.saved) << error;
        // Read by the real path, not by `named`: a save that put a new file in place of the link
        // would leave the old contents here.
        EXPECT_EQ(dir.read("kept/mine.zxb"), c.saved ? formatLevel(sample()) : "old contents");
        EXPECT_EQ(fs::status(dir.path / "kept/mine.zxb").permissions(), c.mode);
        EXPECT_EQ(fs::is_symlink(named), c.viaLink);
        EXPECT_EQ(error.find("cannot write") != std::string::npos, !c.saved) << error;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path / "kept"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"mine.zxb"});
    }
}

TEST(EditFiles, MenuNamesAreWhatTheMenuCanType) {
    // The longest good name has eight characters; the bad ones are empty, too long, or hold a
    // blank, a dot, a slash or a letter outside ASCII.
    for (const char* good : {"a", "level7", "ABCDEFG8"})
        EXPECT_TRUE(isMenuName(good)) << good;
    for (const char* bad : {"", "toolongname", "my level", "a.b", "../x", "é"})
        EXPECT_FALSE(isMenuName(bad)) << bad;
}

} // namespace edit_files_test
