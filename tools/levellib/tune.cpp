#include "tune.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "base/game_state.h"
#include "base/random.h"
#include "core/ball.h"
#include "core/engine_state.h"
#include "core/flow.h"
#include "play/paddles.h"
#include "rate.h"
#include "video/screen.h"

namespace zax::leveltool {

double gameChance(double p) {
    // Four points before the computer's fourth: C(3+k, k) p^4 (1-p)^k.
    double q = 1 - p, sum = 0, ways = 1;
    for (int k = 0; k <= 3; ++k) {
        sum += ways * std::pow(q, k);
        ways = ways * (4 + k) / (k + 1);
    }
    return std::pow(p, 4) * sum;
}

namespace {

constexpr int placeCount = 301;

// The places a standing paddle of width `width` meets a ball that steps
// from ballX `x` onto its row with its face: the row probe reads x+2..x+10
// going east and x..x+8 going west; the pixel at the far end is a corner.
std::pair<int, int> placesMeeting(int x, bool east, int width) {
    int first = east ? x + 2 : x, last = east ? x + 9 : x + 8;
    return {first - width + 1, last};
}

// Paddle rows drawn across the field: inside the side walls where there are any.
struct RowSpan {
    int x1, x2;
};
RowSpan paddleRowSpan() {
    bool walls = game.wallStyle >= 1 && game.wallStyle <= 3;
    return walls ? RowSpan{20, 299} : RowSpan{0, screenWidth - 1};
}

} // namespace

StandingPlay standingPlay(const LevelData& level, int levelNumber, int rallies, unsigned seed,
                          int rallyFrameCap) {
    EngineState saved = saveEngineState();
    drawLevelData(level, levelNumber);
    setUpCampaignMatch(levelNumber);
    seedRandom(seed);
    const auto [x1, x2] = paddleRowSpan();

    StandingPlay result;
    result.wonAt.assign(placeCount, 0);
    std::vector<int> starts(placeCount + 1, 0);
    long long frames = 0;
    for (int r = 0; r < rallies; ++r) {
        newServe();
        drawArena();
        fillRect(x1, 190, x2, 199, 15);
        int lo = 0, hi = placeCount - 1; // places that met every ball so far
        int n = 0;
        bool computerMissed = false;
        for (; n < rallyFrameCap; ++n) {
            if (game.ballY == 180 && isSouth(game.ballDir)) {
                auto [a, b] =
                    placesMeeting(game.ballX, isEast(game.ballDir), 20 + game.paddle1Size);
                lo = std::max(lo, a);
                hi = std::min(hi, b);
            }
            stepBall();
            fillRect(x1, 190, x2, 199, 15);
            movePaddle2Computer();
            if (game.ballY <= 20) {
                computerMissed = true;
                ++n;
                break;
            }
        }
        frames += n;
        resetRallyEffects();
        ++result.rallies;
        if (!computerMissed) {
            ++result.longRallies;
            continue;
        }
        if (lo <= hi) {
            ++starts[lo];
            --starts[hi + 1];
        }
    }
    int run = 0;
    for (int x = 0; x < placeCount; ++x) {
        run += starts[x];
        result.wonAt[x] = run;
    }
    result.worstWon = -1;
    for (int x = paddleLowestX; x <= paddleHighestX; ++x)
        if (result.wonAt[x] > result.worstWon) {
            result.worstWon = result.wonAt[x];
            result.worstX = x;
        }
    result.idleWon = result.wonAt[149];
    result.meanFrames = rallies > 0 ? static_cast<double>(frames) / rallies : 0;
    restoreEngineState(saved);
    return result;
}

std::set<std::pair<int, int>> serveWayCells(const LevelData& level, int levelNumber,
                                            const std::vector<BallDir>& serves) {
    EngineState saved = saveEngineState();
    drawLevelData(level, levelNumber);
    setUpCampaignMatch(levelNumber);
    seedRandom(1);
    const auto [x1, x2] = paddleRowSpan();
    std::set<std::pair<int, int>> cells;
    const EngineState start = saveEngineState();
    for (BallDir way : serves) {
        restoreEngineState(start);
        newServe();
        game.ballDir = way; // the serve's own draw, made every way in turn
        drawArena();
        for (int n = 0; n < 4000; ++n) {
            fillRect(x1, 20, x2, 29, 15);
            fillRect(x1, 190, x2, 199, 15);
            for (int column = (game.ballX - 1 + 20) / 20; column <= (game.ballX + 10 + 20) / 20;
                 ++column)
                for (int row = (game.ballY - 1) / 20; row <= (game.ballY + 10) / 20; ++row)
                    if (inField(column, row)) cells.insert({column, row});
            if (game.ballY == 180 && isSouth(game.ballDir)) break;
            stepBall();
        }
        resetRallyEffects();
    }
    restoreEngineState(saved);
    return cells;
}

namespace {

// The targets, each with a margin for the sampling: an idle player wins at
// most 1 game in 200, one standing anywhere at most 2, no rally lasts for
// ever, and the following player wins at least 1 game in 10.
constexpr double idleGameMax = 0.002, standingGameMax = 0.004, followGameMin = 0.14;

double playPenalty(const TuneScore& s, bool withFollow) {
    double p = 100 * std::max(0.0, s.idleGame - idleGameMax) +
               100 * std::max(0.0, s.standingGame - standingGameMax) + 100 * s.longShare;
    if (withFollow) p += 100 * std::max(0.0, followGameMin - s.followGame);
    return p;
}

constexpr double checkFailed = 1000;
// What one changed cell costs against the targets' penalties.
constexpr double cellCost = 0.3;

void scorePlay(TuneScore& s, const LevelData& level, int levelNumber, const TuneOptions& o,
               double stopAbove) {
    StandingPlay sp = standingPlay(level, levelNumber, o.rallies, o.seed, o.rallyFrameCap);
    double n = std::max(1, sp.rallies);
    s.idleGame = gameChance(sp.idleWon / n);
    s.standingGame = gameChance(sp.worstWon / n);
    s.standingX = sp.worstX;
    s.longShare = sp.longRallies / n;
    // A paddle at either limit leans on the side wall, which the whole-row
    // face does not show: those two places are played for real.
    for (int x : {paddleLowestX, paddleHighestX}) {
        RateOptions parked;
        parked.serves = o.rallies / 2;
        parked.seed = o.seed;
        parked.parkedX = x;
        parked.rallyFrameCap = o.rallyFrameCap;
        RateResult r = rateLevel(level, levelNumber, parked);
        double g = gameChance(r.winShare);
        if (g > s.standingGame) {
            s.standingGame = g;
            s.standingX = x;
        }
    }
    s.penalty = playPenalty(s, false);
    if (s.penalty >= stopAbove) return;
    RateOptions r;
    r.serves = o.modelServes;
    r.seed = o.seed;
    r.rallyFrameCap = o.rallyFrameCap;
    applyModel(r, playerModels()[1]);
    RateResult rated = rateLevel(level, levelNumber, r);
    s.followShare = rated.winShare;
    s.followGame = gameChance(rated.winShare);
    s.penalty = playPenalty(s, true);
}

// Seeds apart from the estimate's and from those the campaign is measured with.
constexpr unsigned proofSeed = 5001;

void prove(TuneScore& s, const LevelData& level, int levelNumber, const TuneOptions& o) {
    const int games = o.proofGames;
    RateOptions r;
    r.seed = proofSeed;
    r.idlePlayer = true;
    s.idleWon = playGames(level, levelNumber, r, games).won;
    r.idlePlayer = false;
    s.parkedWon = -1;
    for (int x = paddleLowestX; x <= paddleHighestX; x += 4) {
        r.parkedX = x;
        int won = playGames(level, levelNumber, r, games).won;
        if (won > s.parkedWon) {
            s.parkedWon = won;
            s.parkedX = x;
        }
    }
    r.parkedX = -1;
    applyModel(r, playerModels()[1]);
    GameTally follow = playGames(level, levelNumber, r, games);
    s.followWon = follow.won;
    s.unfinished = follow.unfinished;
    for (const PlayerModel& m : playerModels()) {
        RateOptions rally;
        rally.seed = proofSeed;
        rally.serves = games;
        applyModel(rally, m);
        s.unfinished += rateLevel(level, levelNumber, rally).unfinished;
    }
    s.proved = true;
    // The targets as counts of these games, 1 in 200 idle, 2 parked and 20 won.
    double scale = games / 200.0;
    s.penalty += std::max(0.0, s.idleWon - 1 * scale) + std::max(0.0, s.parkedWon - 2 * scale) +
                 0.5 * std::max(0.0, 20 * scale - s.followWon) + 2.0 * s.unfinished;
}

TuneScore score(const LevelData& level, int levelNumber, const TuneOptions& o, int stopTrapped,
                double stopAbove) {
    TuneScore s;
    CheckResult c = checkLevel(level, levelNumber, stopTrapped);
    s.checked = c.passed(o.limitFrames);
    s.trapped = c.trappedEntries + (c.serveBlocked ? 10000 : 0);
    if (!s.checked) {
        s.penalty = checkFailed + s.trapped +
                    (o.limitFrames > 0 ? std::max(0, c.longestFrames - o.limitFrames) / 100.0 : 0);
        return s;
    }
    // A loop the computer leaves only after minutes is all but endless: a
    // good player sees the rally go on and on.
    EngineState saved = saveEngineState();
    drawLevelData(level, levelNumber);
    CheckResult timed = checkArena(0, true);
    restoreEngineState(saved);
    s.longestRallySeconds = timed.longestRallyFrames / 70.0;
    scorePlay(s, level, levelNumber, o, stopAbove);
    double slow = std::min(50.0, std::max(0.0, s.longestRallySeconds - 300) / 60);
    s.penalty += slow;
    if (o.proofGames > 0 && s.penalty < stopAbove && s.penalty < 0.5)
        prove(s, level, levelNumber, o);
    return s;
}

int blockCount(const LevelData& level) {
    int n = 0;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row)
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column)
            n += level.grid.at(column, row) >= 1 && level.grid.at(column, row) <= 13;
    return n;
}

} // namespace

TuneScore scoreLevel(const LevelData& level, int levelNumber, const TuneOptions& options) {
    return score(level, levelNumber, options, -1, std::numeric_limits<double>::max());
}

TuneResult tuneLevel(LevelData& level, int levelNumber, const TuneOptions& o,
                     void (*progress)(const TuneScore&, const std::vector<BlockChange>&)) {
    // Annealing over single changes (mirrored pairs on a symmetric level):
    // a worse field is taken now and then early on, so the search can cross
    // the ridges between one field that passes the check and another.
    TuneResult result;
    const LevelData original = level;
    result.before = scoreLevel(level, levelNumber, o);
    ++result.tried;
    auto costOf = [&](const LevelData& l) {
        return cellCost * static_cast<double>(differences(original, l).size());
    };
    TuneScore now = result.before;
    double nowTotal = now.penalty;
    LevelData best = level;
    TuneScore bestScore = now;
    double bestTotal = nowTotal;
    std::mt19937 random(o.seed + static_cast<unsigned>(levelNumber) +
                        7919u * static_cast<unsigned>(o.steps));
    bool keepMirror = symmetric(level);
    for (int r = 0; r < o.restarts && bestScore.penalty > 0; ++r) {
        LevelData drawn = original;
        int edits =
            1 + static_cast<int>(random() % static_cast<unsigned>(std::max(1, o.maxChanges / 2)));
        for (int i = 0; i < edits; ++i) {
            std::vector<Edit> all = candidates(drawn, keepMirror);
            if (all.empty()) break;
            const Edit& e = all[random() % all.size()];
            apply(drawn, e, false);
            bool within = static_cast<int>(differences(original, drawn).size()) <= o.maxChanges &&
                          2 * blockCount(drawn) >= blockCount(original);
            if (!within) apply(drawn, e, true);
        }
        double cost = costOf(drawn);
        TuneScore s = score(drawn, levelNumber, o, 0, bestTotal - cost);
        ++result.tried;
        if (s.checked && s.penalty + cost < bestTotal) {
            best = drawn;
            bestScore = s;
            bestTotal = s.penalty + cost;
            if (progress) progress(s, differences(original, drawn));
        }
    }
    level = best;
    now = bestScore;
    nowTotal = bestTotal;
    for (int step = 0; step < o.steps && bestScore.penalty > 0; ++step) {
        // Pairs only, unless half the search has not found a field that passes.
        bool mirrored = keepMirror && (bestScore.checked || step < o.steps / 2);
        // Back to the best field now and then, so that the walk does not
        // spend its changes far from it.
        if (step > 0 && step % 150 == 0 && nowTotal > bestTotal) {
            level = best;
            now = bestScore;
            nowTotal = bestTotal;
        }
        double temperature =
            o.startTemperature * std::pow(0.01, static_cast<double>(step) / o.steps);
        std::vector<Edit> edits;
        std::set<std::pair<int, int>> near;
        if (o.nearServe) near = serveWayCells(level, levelNumber);
        for (const Edit& e : candidates(level, mirrored)) {
            if (o.nearServe && std::none_of(e.begin(), e.end(), [&](const BlockChange& c) {
                    return near.count({c.column, c.row}) != 0;
                }))
                continue;
            apply(level, e, false);
            bool within = static_cast<int>(differences(original, level).size()) <= o.maxChanges &&
                          2 * blockCount(level) >= blockCount(original);
            apply(level, e, true);
            if (within) edits.push_back(e);
        }
        if (edits.empty()) break;
        std::uniform_int_distribution<std::size_t> pick(0, edits.size() - 1);
        Edit e = edits[pick(random)];
        // One time in three two changes at once: on a sparse field almost
        // every single change opens a trap that a second one closes.
        if (random() % 3 == 0) {
            const Edit& more = edits[pick(random)];
            bool apart = std::none_of(more.begin(), more.end(), [&](const BlockChange& m) {
                return std::any_of(e.begin(), e.end(), [&](const BlockChange& c) {
                    return c.column == m.column && c.row == m.row;
                });
            });
            apply(level, e, false);
            apply(level, more, false);
            bool within = static_cast<int>(differences(original, level).size()) <= o.maxChanges &&
                          2 * blockCount(level) >= blockCount(original);
            apply(level, more, true);
            apply(level, e, true);
            if (apart && within) e.insert(e.end(), more.begin(), more.end());
        }
        apply(level, e, false);
        double cost = costOf(level);
        // Worse than this is not taken but by a chance under one in 1,000.
        double bound = nowTotal + 7 * temperature - cost;
        int stopTrapped = now.checked ? 0 : now.trapped + static_cast<int>(7 * temperature) + 1;
        TuneScore s = score(level, levelNumber, o, stopTrapped, bound);
        ++result.tried;
        double total = s.penalty + cost;
        double u = std::uniform_real_distribution<double>(0, 1)(random);
        if (total <= nowTotal || u < std::exp((nowTotal - total) / temperature)) {
            now = s;
            nowTotal = total;
            if (total < bestTotal) {
                best = level;
                bestScore = s;
                bestTotal = total;
                if (progress) progress(s, differences(original, level));
            }
        } else {
            apply(level, e, true);
        }
    }
    level = best;
    result.after = scoreLevel(level, levelNumber, o);
    result.changes = differences(original, level);
    return result;
}

} // namespace zax::leveltool
