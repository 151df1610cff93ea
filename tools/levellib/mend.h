#pragma once
// Mending a level that fails the rally check with the fewest block changes:
// a greedy search over removing a block, moving one to a neighbouring cell
// and adding one of the level's own most common kind, each step taking the
// change that leaves the fewest trapped entry states (then the shortest
// ways). A level symmetric left to right is changed in mirrored pairs, so it
// stays symmetric. Runs the check, so the same thread rules hold (check.h).
#include <string>
#include <vector>

#include "check.h"

namespace zax::leveltool {

struct BlockChange {
    int column = 0, row = 0;
    int from = 0, to = 0; // block types
};
std::string describe(const BlockChange& c);                    // "(5,3) 2->0"
std::string describe(const std::vector<BlockChange>& changes); // " (5,3) 2->0 (6,3) 0->2"

// The editing steps the mend and the tuning share. An edit is one step:
// a cell, a block moved (two cells), and on a symmetric level their mirror.
using Edit = std::vector<BlockChange>;
bool isServeCell(int column, int row); // kept clear for the ball's serve
bool inField(int column, int row);
bool symmetric(const LevelData& level);
int commonKind(const LevelData& level); // the level's most common block type
// Removing a block, moving one to a free neighbouring cell, or adding one
// of the level's most common kind; mirrored in pairs on a symmetric level.
std::vector<Edit> candidates(const LevelData& level, bool mirrored);
void apply(LevelData& level, const Edit& e, bool undo);
// The cells of `now` that differ from `original`, as changes.
std::vector<BlockChange> differences(const LevelData& original, const LevelData& now);

struct MendResult {
    bool passed = false;
    std::vector<BlockChange> changes;
    CheckResult check; // of the mended level
};

MendResult mendLevel(LevelData& level, int levelNumber, int limitFrames, int maxChanges);

} // namespace zax::leveltool
