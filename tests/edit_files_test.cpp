// Level files in the editor: read as the game reads them, written in the
// campaign's layout, saved without ever leaving a half-written file.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "level_file.h"

namespace {

using namespace zax::edit;
namespace fs = std::filesystem;

Level sample() {
    Level l;
    l.wallStyle = 2;
    for (int i = 0; i < cellCount; ++i)
        l.cells[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * 7) % 14);
    return l;
}

std::vector<int> cellsOf(const Level& l) {
    return std::vector<int>(l.cells.begin(), l.cells.end());
}

TEST(EditFiles, TheGamesThreeLayoutsReadAlike) {
    Level want = sample();
    std::string commas = std::to_string(want.wallStyle), lines = commas + "\n",
                blanks = commas + "   ";
    for (int i = 0; i < cellCount; ++i) {
        std::string n = std::to_string(want.cells[static_cast<std::size_t>(i)]);
        commas += "," + n;
        lines += n + "\r\n";
        blanks += "\t" + n + (i % 14 == 13 ? "\n" : " ");
    }
    for (const std::string& text : {commas, lines, blanks, fixture::levelText(2, cellsOf(want))}) {
        std::string error;
        auto got = parseLevel(text, error);
        ASSERT_TRUE(got) << error << "\n" << text;
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(EditFiles, ValuesAreReadByTheGamesRules) {
    std::string text = "1x";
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
    l.at(13, 6) = 2;
    std::string text = formatLevel(l);
    std::string zeros = " 0  0  0  0  0  0  0  0  0  0  0  0  0  0\n";
    EXPECT_EQ(text, "3\n13  0  0  0  0  0  0  0  0  0  0  0  0  0\n" + zeros + zeros + zeros +
                        zeros + zeros + " 0  0  0  0  0  0  0  0  0  0  0  0  0  2\n");
    std::string error;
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
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(readLevel(dir.path / "none.zxb", error));
    EXPECT_NE(error.find("none.zxb"), std::string::npos);
}

TEST(EditFiles, MenuNamesAreWhatTheMenuCanType) {
    for (const char* good : {"a", "level7", "ABCDEFG8"})
        EXPECT_TRUE(isMenuName(good)) << good;
    for (const char* bad : {"", "toolongname", "my level", "a.b", "../x", "é"})
        EXPECT_FALSE(isMenuName(bad)) << bad;
}

} // namespace
