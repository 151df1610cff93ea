#pragma once
// The high score table in HIGHS.DAT.
#include <array>
#include <string>

namespace zax {

struct HighScoreEntry {
    int wins = 0;
    std::string name;
    bool operator==(const HighScoreEntry&) const = default;
};

// Places 1 to 10 at indexes 0 to 9; index 10 takes the entry pushed off the
// end by an insertion and is never written.
using HighScoreTable = std::array<HighScoreEntry, 11>;
constexpr int highScorePlaces = 10;
inline constexpr const char* highScoreFileName = "HIGHS.DAT";

// Clears the screen, asks for a name when wins1 earns a place, and always
// writes the table back.
void checkHighScore();
// Lists the table inside the box the menu has drawn and waits for a key.
void showHighScores();

// The place (1..10) a result of `wins` takes: above the first entry with fewer
// wins, so ties go below. 0 when it earns no place.
int highScorePlace(const HighScoreTable& table, int wins);
// Moves places p..10 one down and puts the entry at place p.
void insertHighScore(HighScoreTable& table, int place, const HighScoreEntry& entry);
// Reads places 1 to 10 from HIGHS.DAT; failures go to the error screen.
void readHighScores(HighScoreTable& table);
// The name editor under "Enter your name: ", row 2 from column 18.
std::string enterHighScoreName();
// Places 1 to 10 as written: wins, comma, quoted name, CR LF.
std::string highScoreFileText(const HighScoreTable& table);
// Replaces HIGHS.DAT as a whole: an interrupted rewrite leaves the old table.
void writeHighScores(const HighScoreTable& table);

// Runs once the new table is complete in its temporary file, just before it
// replaces HIGHS.DAT; tests interrupt the rewrite there.
extern void (*highScoreReplaceHook)();

} // namespace zax
