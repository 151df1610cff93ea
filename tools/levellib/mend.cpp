/*
 * Scores a level's check result as one number and lowers it round by round by editing the block
 * grid. `mendLevel` takes edits from `candidates`, writes each into the level, checks it and
 * writes the old blocks back, so the trials of a round start from the same grid. The best edit
 * then stays in, and the next round builds its candidates from the changed level. The caller's
 * level is edited in place and keeps its changes even when it does not pass.
 */
#include "mend.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace zax::leveltool {

namespace {

// Lower is better; 0 passes.
long long badness(const CheckResult& r, int limit) {
    // The weights rank the failings: one trapped entry outweighs 9,999 frames over the limit. With
    // a limit of 600, two trapped entries, a longest way of 750 and a serve of 500 give 20,000 +
    // 150 + 0 = 20,150. A limit of 0 or less leaves the lengths out.
    long long b = 0;
    if (r.serveBlocked) b += 1'000'000'000;
    b += 10'000LL * r.trappedEntries;
    if (limit > 0) {
        b += std::max(0, r.longestFrames - limit);
        b += std::max(0, r.serveFrames - limit);
    }
    return b;
}

// The cells next to the ball's square on the cycles of the first few traps.
std::set<std::pair<int, int>> cellsNearTraps(const CheckResult& r) {
    std::set<std::pair<int, int>> cells;
    // The square is widened by one pixel on each side, and x = 0 lies in column 1, hence the added
    // 20. At x = 100, y = 100 this gives columns 119/20 = 5 to 130/20 = 6 and rows 4 to 5; at x =
    // 103 only column 6.
    for (std::size_t t = 0; t < std::min<std::size_t>(r.traps.size(), 3); ++t)
        for (auto [x, y] : r.traps[t].path)
            for (int column = (x - 1 + 20) / 20; column <= (x + 10 + 20) / 20; ++column)
                for (int row = (y - 1) / 20; row <= (y + 10) / 20; ++row)
                    if (inField(column, row)) cells.insert({column, row});
    return cells;
}

bool touches(const Edit& e, const std::set<std::pair<int, int>>& cells) {
    return std::any_of(e.begin(), e.end(), [&](const BlockChange& c) {
        return cells.count({c.column, c.row}) != 0;
    });
}

// Edits that share a cell must not be joined: of two moves into one free cell, the second block
// would overwrite the first.
bool overlap(const Edit& a, const Edit& b) {
    for (const BlockChange& x : a)
        for (const BlockChange& y : b)
            if (x.column == y.column && x.row == y.row) return true;
    return false;
}

} // namespace

bool isServeCell(int column, int row) {
    return (column == 8 || column == 9) && (row == 4 || row == 5);
}

bool symmetric(const LevelData& level) {
    for (int row = firstBlockRow; row <= lastBlockRow; ++row)
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column)
            if (level.grid.at(column, row) != level.grid.at(17 - column, row)) return false;
    return true;
}

int commonKind(const LevelData& level) {
    std::map<int, int> count;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row)
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column)
            if (int t = level.grid.at(column, row); t >= 1 && t <= 13) ++count[t];
    // On equal counts the lowest type wins, as the map runs upwards and only a larger count
    // replaces the best. A field without types 1 to 13 gives 2.
    int best = 2, most = 0;
    for (auto [t, n] : count)
        if (n > most) {
            best = t;
            most = n;
        }
    return best;
}

bool inField(int column, int row) {
    return column >= firstBlockColumn && column <= lastBlockColumn && row >= firstBlockRow &&
           row <= lastBlockRow;
}

std::vector<Edit> candidates(const LevelData& level, bool mirrored) {
    std::vector<Edit> edits;
    int kind = commonKind(level);
    int lastColumn = mirrored ? 8 : lastBlockColumn;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row) {
        for (int column = firstBlockColumn; column <= lastColumn; ++column) {
            int t = level.grid.at(column, row);
            if (t == 0) {
                if (!isServeCell(column, row)) edits.push_back({{column, row, 0, kind}});
                continue;
            }
            edits.push_back({{column, row, t, 0}});
            const int moves[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                     {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
            for (auto [dc, dr] : moves) {
                int c = column + dc, r = row + dr;
                if (!inField(c, r) || level.grid.at(c, r) != 0 || isServeCell(c, r)) continue;
                // A diagonal step from column 8 to 9 would, with its mirror, leave the same blocks
                // as the straight step up or down.
                if (mirrored && c > 8) continue;
                edits.push_back({{column, row, t, 0}, {c, r, 0, t}});
            }
        }
    }
    if (mirrored)
        for (Edit& e : edits) {
            // The size is read first because the loop makes the edit longer. A change at column 3
            // gets its twin at 17 - 3 = 14.
            std::size_t n = e.size();
            for (std::size_t i = 0; i < n; ++i)
                e.push_back({17 - e[i].column, e[i].row, e[i].from, e[i].to});
        }
    return edits;
}

void apply(LevelData& level, const Edit& e, bool undo) {
    for (const BlockChange& c : e)
        level.grid.at(c.column, c.row) = static_cast<std::int16_t>(undo ? c.from : c.to);
}

std::string describe(const BlockChange& c) {
    return "(" + std::to_string(c.column) + "," + std::to_string(c.row) + ") " +
           std::to_string(c.from) + "->" + std::to_string(c.to);
}

std::string describe(const std::vector<BlockChange>& changes) {
    std::string out;
    for (const BlockChange& c : changes)
        out += " " + describe(c);
    return out;
}

// Unlike the list `mendLevel` collects, this names a cell changed twice only once, and a cell back
// at its old type not at all.
std::vector<BlockChange> differences(const LevelData& original, const LevelData& now) {
    std::vector<BlockChange> out;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row)
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column)
            if (original.grid.at(column, row) != now.grid.at(column, row))
                out.push_back(
                    {column, row, original.grid.at(column, row), now.grid.at(column, row)});
    return out;
}

MendResult mendLevel(LevelData& level, int levelNumber, int limitFrames, int maxChanges) {
    MendResult result;
    result.check = checkLevel(level, levelNumber);
    long long now = badness(result.check, limitFrames);
    bool mirrored = symmetric(level);
    // The limit is tested between steps and a mirrored move counts as four changes, so a step
    // begun at 0 with a limit of 2 can end at 4.
    while (now > 0 && static_cast<int>(result.changes.size()) < maxChanges) {
        // A symmetric level that mirrored changes cannot mend any further
        // may still be mended by single ones.
        long long best = std::numeric_limits<long long>::max();
        Edit bestEdit;
        CheckResult bestCheck;
        // An edit is tried on the level and taken back; the least bad is kept.
        auto tryEdit = [&](const Edit& e) {
            apply(level, e, false);
            // With the serve open, the cutoff is the trapped entry count of the best trial so far:
            // 20,150 gives 2. The start value is kept out of the division because its quotient
            // does not fit an int.
            int cutoff = best == std::numeric_limits<long long>::max()
                             ? -1
                             : static_cast<int>(best / 10'000);
            CheckResult r = checkLevel(level, levelNumber, cutoff);
            apply(level, e, true);
            long long b = badness(r, limitFrames);
            if (b < best) {
                best = b;
                bestEdit = e;
                bestCheck = r;
            }
        };
        for (const Edit& e : candidates(level, mirrored))
            tryEdit(e);
        if (best >= now && !mirrored) {
            // No single change helps: try two at once among the cells the
            // traps' cycles pass.
            auto near = cellsNearTraps(result.check);
            std::vector<Edit> close;
            for (const Edit& e : candidates(level, false))
                if (touches(e, near)) close.push_back(e);
            // Pairs must also beat the best single edit. Their number grows with the square: 60
            // edits make up to 1,770 checks.
            for (std::size_t i = 0; i < close.size(); ++i)
                for (std::size_t j = i + 1; j < close.size(); ++j) {
                    if (overlap(close[i], close[j])) continue;
                    Edit both = close[i];
                    both.insert(both.end(), close[j].begin(), close[j].end());
                    tryEdit(both);
                }
        }
        if (best >= now) {
            // A fruitless mirrored round only drops the mirroring, for good, and tries again on
            // the same level; a fruitless round without it ends the search.
            if (!mirrored) break;
            mirrored = false;
            continue;
        }
        apply(level, bestEdit, false);
        result.changes.insert(result.changes.end(), bestEdit.begin(), bestEdit.end());
        result.check = bestCheck;
        now = best;
    }
    result.passed = now == 0;
    return result;
}

} // namespace zax::leveltool
