#pragma once
// The high score table in HIGHS.DAT.
#include <string>
#include <vector>

namespace zax {

struct HighScoreEntry {
    int wins = 0;
    std::string name;
};

void checkHighScore();
void showHighScores();

} // namespace zax
