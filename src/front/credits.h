#pragma once
// The people this game thanks, shown on the credit cards, the last help page
// and the thank-you screen. Each name is as wide as its place on the screen.
#include <array>
#include <string_view>

namespace zax::credits {

// From column 16 on the credit cards and the last help page: nine characters
// at most, so that it stands centred.
inline constexpr std::string_view authorName = "Zax Team";

// The four "Special Thanks", in the order of the credit cards.
inline constexpr std::array<std::string_view, 4> contributorNames = {
    "The Tuesday Testers", // 19
    "Pixel Pete",          // 10
    "Marta Kowalczyk",     // 15
    "Nadine",              // 6
};
inline constexpr std::array<int, 4> contributorWidths = {19, 10, 15, 6};

// The "Hails" of the last help page: four lines of 34 characters at column 4.
inline constexpr std::array<std::string_view, 4> greetingLines = {
    "everyone at the Riverside BBS,    ",
    "the Saturday demo club, Ola and   ",
    "Benny at the corner computer shop,",
    "and everybody whose name          ",
};
inline constexpr int greetingWidth = 34;

// Written in colour 4 under "Thanks for playing Zaxball!".
inline constexpr std::string_view thanksLine1 = "Zaxball was made by Zax Team.";
inline constexpr std::string_view thanksLine2 = "Code, pictures and sounds: Zax Team";

static_assert(authorName.size() <= 9);
static_assert([] {
    for (std::size_t i = 0; i < contributorNames.size(); ++i)
        if (contributorNames[i].size() > static_cast<std::size_t>(contributorWidths[i]))
            return false;
    return true;
}());
static_assert([] {
    for (auto line : greetingLines)
        if (line.size() != greetingWidth) return false;
    return true;
}());
static_assert(thanksLine1.size() < 40 && thanksLine2.size() < 40);

} // namespace zax::credits
