#include "check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "arena.h"
#include "base/game_state.h"
#include "core/ball.h"
#include "core/engine_state.h"
#include "loops.h"
#include "play/rally_mend.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax::leveltool {

namespace {

constexpr int serveX = 154, serveY = 94;

// States are indexed over a margin around the screen.
constexpr int xMin = -16, xSpan = 352, yMin = -16, ySpan = 232;
constexpr int stateCount = xSpan * ySpan * 4;

// Memo values: frames to the goal (>= 0), or one of these, or a trap's
// number t as trapBase - t.
constexpr std::int32_t unknown = -1, onPath = -3, trapBase = -10;

using Field = std::array<std::uint8_t, screenWidth * screenHeight>;

bool north(const BallState& s) {
    return isNorth(s.dir);
}
// The step from s probes the face of paddle 2 (row 29) or of paddle 1 (row 190).
bool reachesTop(const BallState& s) {
    return s.y == 30 && north(s);
}
bool reachesBottom(const BallState& s) {
    return s.y == 180 && !north(s);
}

// Where a way ends: at the other row from an entry, at any row from a serve.
enum class Goal { top, bottom, anyRow };
bool reachesGoal(const BallState& s, Goal goal) {
    switch (goal) {
    case Goal::top: return reachesTop(s);
    case Goal::bottom: return reachesBottom(s);
    case Goal::anyRow: return reachesTop(s) || reachesBottom(s);
    }
    return false;
}

int indexOf(const BallState& s) {
    int x = std::clamp(s.x - xMin, 0, xSpan - 1), y = std::clamp(s.y - yMin, 0, ySpan - 1);
    return (y * xSpan + x) * 4 + static_cast<int>(s.dir);
}

bool sameState(const BallState& a, const BallState& b) {
    return a.x == b.x && a.y == b.y && a.dir == b.dir;
}

// The colour of a paddle sprite at its middle, drawn where the paddle rows go
// over it anyway; a plain bright colour if the middle is empty.
int paddleColour(const Sprite& sprite, int y) {
    putSprite(149, y, sprite);
    int colour = getPixel(149 + sprite.width() / 2, y + sprite.height() / 2);
    return colour > 0 ? colour : 15;
}

// Both paddle rows drawn across the field, each in its paddle's colour.
struct PaddleRows {
    int x1 = 0, x2 = screenWidth - 1;
    int colourTop = 15, colourBottom = 15;
    void draw() const {
        fillRect(x1, 20, x2, 29, colourTop);
        fillRect(x1, 190, x2, 199, colourBottom);
    }
    // A shrink block clears a paddle row; the real paddle is drawn again
    // after the ball's step, so the rows are too.
    void repair() const {
        if (getPixel(150, 20) != colourTop || getPixel(150, 199) != colourBottom) draw();
    }
};

// Clears the field's pixels under the ball's square, as the step's erase will;
// true when there were any.
bool nibble(Field& field, const BallState& s) {
    bool any = false;
    for (int y = std::max(s.y, 0); y <= std::min(s.y + 9, screenHeight - 1); ++y) {
        for (int x = std::max(s.x, 0); x <= std::min(s.x + 9, screenWidth - 1); ++x) {
            std::uint8_t& p = field[y * screenWidth + x];
            if (p != 0) {
                p = 0;
                any = true;
            }
        }
    }
    return any;
}

// Counts of solid pixels of the drawn arena over rectangles, in constant time.
struct SolidCounts {
    std::vector<std::int32_t> sum =
        std::vector<std::int32_t>((screenWidth + 1) * (screenHeight + 1), 0);
    void build(const Field& field) {
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                sum[(y + 1) * (screenWidth + 1) + x + 1] =
                    (field[y * screenWidth + x] != 0) + sum[y * (screenWidth + 1) + x + 1] +
                    sum[(y + 1) * (screenWidth + 1) + x] - sum[y * (screenWidth + 1) + x];
    }
    bool any(const BallState& s) const {
        int x0 = std::max(s.x, 0), y0 = std::max(s.y, 0);
        int x1 = std::min(s.x + 10, screenWidth), y1 = std::min(s.y + 10, screenHeight);
        if (x0 >= x1 || y0 >= y1) return false;
        int w = screenWidth + 1;
        return sum[y1 * w + x1] - sum[y0 * w + x1] - sum[y1 * w + x0] + sum[y0 * w + x0] != 0;
    }
};

struct Checker {
    Field drawn; // the arena as drawn, with the paddle rows
    PaddleRows rows;
    SolidCounts solid;
    std::vector<std::int32_t> memo = std::vector<std::int32_t>(stateCount, unknown);
    std::vector<std::uint32_t> stamp = std::vector<std::uint32_t>(stateCount, 0);
    std::vector<std::int32_t> stampFrame = std::vector<std::int32_t>(stateCount, 0);
    std::uint32_t epoch = 0;
    std::vector<BallState> path;
    std::vector<Trap> traps;
    std::map<int, int> trapByKey; // the smallest state index on a cycle -> trap number
    bool nibbled = false;
    Goal goal = Goal::anyRow;

    void startGoal(Goal g) {
        goal = g;
        std::fill(memo.begin(), memo.end(), unknown);
    }

    // The game's step from state s, on whatever the frame buffer holds.
    BallState step(const BallState& s) {
        game.ballX = s.x;
        game.ballY = s.y;
        game.ballDir = s.dir;
        stepBall();
        rows.repair();
        return {game.ballX, game.ballY, game.ballDir};
    }

    // Puts the drawn arena back where the ball was drawn last.
    void eraseBall(const BallState& s) {
        for (int y = std::max(s.y, 0); y <= std::min(s.y + 9, screenHeight - 1); ++y)
            for (int x = std::max(s.x, 0); x <= std::min(s.x + 9, screenWidth - 1); ++x)
                screen.frameBuffer[y * screenWidth + x] = drawn[y * screenWidth + x];
        markRowsDrawn(s.y, s.y + 9);
    }

    // The trap of the cycle cycle[0..], recorded once; its memo value.
    std::int32_t trapOf(const std::vector<BallState>& cycle) {
        int key = indexOf(cycle[0]);
        std::size_t first = 0;
        for (std::size_t i = 0; i < cycle.size(); ++i)
            if (indexOf(cycle[i]) < key) {
                key = indexOf(cycle[i]);
                first = i;
            }
        auto [it, fresh] = trapByKey.try_emplace(key, static_cast<int>(traps.size()));
        if (fresh) {
            Trap t;
            t.cycleFrames = static_cast<int>(cycle.size());
            t.point = cycle[first];
            bool top = false, bottom = false;
            for (std::size_t i = 0; i < cycle.size(); ++i) {
                const BallState& s = cycle[(first + i) % cycle.size()];
                t.path.emplace_back(s.x, s.y);
                top = top || reachesTop(s);
                bottom = bottom || reachesBottom(s);
            }
            t.keepsTo = top ? TrapSide::Top : bottom ? TrapSide::Bottom : TrapSide::Neither;
            traps.push_back(std::move(t));
        }
        return trapBase - it->second;
    }

    // From s on a field that the ball changes: frames to the goal, or a trap.
    std::int32_t followChanging(BallState s) {
        nibbled = true;
        Field field = drawn;
        ++epoch;
        std::vector<BallState> trail;
        std::int32_t result = 0;
        while (true) {
            if (nibble(field, s)) ++epoch;
            int i = indexOf(s);
            if (stamp[i] == epoch) {
                result = trapOf(std::vector<BallState>(trail.begin() + stampFrame[i], trail.end()));
                break;
            }
            stamp[i] = epoch;
            stampFrame[i] = static_cast<std::int32_t>(trail.size());
            trail.push_back(s);
            bool last = reachesGoal(s, goal);
            s = step(s);
            if (last) {
                result = static_cast<std::int32_t>(trail.size());
                break;
            }
        }
        screen.frameBuffer = drawn;
        markRowsDrawn(0, screenHeight - 1);
        return result;
    }

    // Loops: the cycle each state settles in with both paddles returning
    // every ball (paddle rows as drawn), by number in `loops`.
    std::vector<std::int32_t> loopOf = std::vector<std::int32_t>(stateCount, unknown);
    std::vector<BallLoop> loops;
    std::vector<int> loopEntries;
    std::vector<BallState> loopFirstEntry;
    std::map<int, int> loopByKey;

    // The step from s, and what it did to the paddles: the speeds and sizes
    // are set where every effect shows as a change.
    Effect stepNoting(BallState& s) {
        game.paddle1Speed = 2;
        game.paddle2SpeedLevel = 3;
        game.paddle2Speed = 2;
        game.paddle1Size = game.paddle2Size = 10;
        game.paddle1X = game.paddle2X = 100;
        s = step(s);
        if (game.paddle1Speed != 2) return game.paddle1Speed > 2 ? Effect::speedUp1 : Effect::slow1;
        if (game.paddle2SpeedLevel != 3)
            return game.paddle2SpeedLevel > 3 ? Effect::speedUp2 : Effect::slow2;
        if (game.paddle1Size != 10)
            return game.paddle1Size > 10 ? Effect::enlarge1 : Effect::shrink1;
        if (game.paddle2Size != 10)
            return game.paddle2Size > 10 ? Effect::enlarge2 : Effect::shrink2;
        return Effect::none;
    }

    // The loop of the cycle starting at cycle[0], where the ball is drawn,
    // recorded once (its effects by stepping it once more); its number.
    std::int32_t loopFor(const std::vector<BallState>& cycle) {
        int key = indexOf(cycle[0]);
        for (const BallState& c : cycle)
            key = std::min(key, indexOf(c));
        auto [it, fresh] = loopByKey.try_emplace(key, static_cast<int>(loops.size()));
        if (fresh) {
            BallLoop loop;
            loop.states = cycle;
            BallState s = cycle[0];
            for (std::size_t i = 0; i < cycle.size(); ++i)
                loop.effects.push_back(stepNoting(s));
            loops.push_back(std::move(loop));
            loopEntries.push_back(0);
            loopFirstEntry.emplace_back();
        }
        return it->second;
    }

    // The loop from s on a field that the ball changes, or -1 when none
    // shows within a bound.
    std::int32_t loopChanging(BallState s) {
        Field field = drawn;
        ++epoch;
        std::vector<BallState> trail;
        std::int32_t result = -1;
        constexpr std::size_t bound = 4'000'000;
        while (trail.size() < bound) {
            if (nibble(field, s)) ++epoch;
            int i = indexOf(s);
            if (stamp[i] == epoch) {
                result =
                    loopFor(std::vector<BallState>(trail.begin() + stampFrame[i], trail.end()));
                break;
            }
            stamp[i] = epoch;
            stampFrame[i] = static_cast<std::int32_t>(trail.size());
            trail.push_back(s);
            s = step(s);
        }
        screen.frameBuffer = drawn;
        return result;
    }

    // The loop that entry settles in, or -1.
    std::int32_t loopFrom(const BallState& entry) {
        path.clear();
        BallState s = entry;
        std::int32_t result = -1;
        bool ballDrawn = false;
        while (true) {
            std::int32_t& known = loopOf[indexOf(s)];
            if (known >= 0 || known == trapBase) {
                result = known >= 0 ? known : -1;
                break;
            }
            if (known == onPath) {
                auto start = std::find_if(path.begin(), path.end(),
                                          [&](const BallState& p) { return sameState(p, s); });
                result = loopFor(std::vector<BallState>(start, path.end()));
                break;
            }
            if (solid.any(s)) {
                ballDrawn = false;
                result = loopChanging(s);
                known = result >= 0 ? result : trapBase;
                break;
            }
            known = onPath;
            path.push_back(s);
            s = step(s);
            ballDrawn = true;
        }
        if (ballDrawn) eraseBall(s);
        for (const BallState& p : path)
            loopOf[indexOf(p)] = result >= 0 ? result : trapBase;
        return result;
    }

    // Frames from entry s to the goal, or a trap; fills the shared results.
    std::int32_t follow(const BallState& entry) {
        path.clear();
        nibbled = false;
        BallState s = entry;
        std::int32_t tail = 0;
        bool ballDrawn = false;
        while (true) {
            std::int32_t& known = memo[indexOf(s)];
            if (known >= 0 || known <= trapBase) {
                tail = known;
                break;
            }
            if (known == onPath) {
                auto start = std::find_if(path.begin(), path.end(),
                                          [&](const BallState& p) { return sameState(p, s); });
                tail = trapOf(std::vector<BallState>(start, path.end()));
                break;
            }
            if (solid.any(s)) {
                ballDrawn = false; // the changing field is put back whole
                tail = followChanging(s);
                known = tail;
                break;
            }
            known = onPath;
            path.push_back(s);
            bool last = reachesGoal(s, goal);
            s = step(s);
            ballDrawn = true;
            if (last) break;
        }
        if (ballDrawn) eraseBall(s);
        bool trapped = tail <= trapBase;
        for (std::size_t i = 0; i < path.size(); ++i)
            memo[indexOf(path[i])] =
                trapped ? tail : static_cast<std::int32_t>(path.size() - i) + tail;
        return trapped ? tail : static_cast<std::int32_t>(path.size()) + tail;
    }
};

// The states in which the ball leaves the top row (`top`) or the bottom row.
std::vector<BallState> leavingStates(bool top) {
    std::vector<BallState> entries;
    bool walls = wallSpriteFor(game.wallStyle) != 0;
    int lo = walls ? 20 : 0, hi = walls ? 290 : 310;
    // After a bounce off a paddle's face the ball stands one pixel further on
    // in x than the square it came from (ballY 30 or 180), which lies in range.
    int y0 = top ? 30 : 180, y1 = top ? 31 : 179;
    BallDir east = top ? BallDir::southEast : BallDir::northEast;
    BallDir west = top ? BallDir::southWest : BallDir::northWest;
    for (int x = lo; x <= hi; ++x) {
        entries.push_back({x, y0, east});
        entries.push_back({x, y0, west});
        if (x > lo) entries.push_back({x, y1, east});
        if (x < hi) entries.push_back({x, y1, west});
    }
    return entries;
}

// The cells whose pixels lie in the serve square, or "" when it is clear.
std::string serveSquareCells() {
    std::string cells;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row) {
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column) {
            int x0 = 20 * column - 20, y0 = 20 * row;
            bool hit = false;
            for (int y = std::max(y0, serveY); y <= std::min(y0 + 19, serveY + 9); ++y)
                for (int x = std::max(x0, serveX); x <= std::min(x0 + 19, serveX + 9); ++x)
                    hit = hit || getPixel(x, y) > 0;
            if (hit)
                cells += (cells.empty() ? "" : ", ") + std::string("cell (") +
                         std::to_string(column) + "," + std::to_string(row) + ") type " +
                         std::to_string(levelGrid.at(column, row));
        }
    }
    bool anyPixel = false;
    for (int y = serveY; y <= serveY + 9; ++y)
        for (int x = serveX; x <= serveX + 9; ++x)
            anyPixel = anyPixel || getPixel(x, y) > 0;
    if (anyPixel && cells.empty()) cells = "pixels outside the block cells";
    return cells;
}

// Follows each entry to the goal, adding to the result; `serve` for serves.
void followAll(Checker& checker, CheckResult& result, const std::vector<BallState>& entries,
               bool serve, int stopAfterTrapped) {
    for (const BallState& entry : entries) {
        if (stopAfterTrapped >= 0 && result.trappedEntries > stopAfterTrapped) return;
        ++result.entryStates;
        std::int32_t frames = checker.follow(entry);
        if (checker.nibbled) ++result.nibblingEntries;
        if (frames <= trapBase) {
            ++result.trappedEntries;
            Trap& t = checker.traps[trapBase - frames];
            if (t.entries++ == 0) t.entry = entry;
            continue;
        }
        int& longest = serve ? result.serveFrames : result.longestFrames;
        if (frames > longest) {
            longest = frames;
            (serve ? result.serveFrom : result.longestFrom) = entry;
        }
    }
}

// The effects of the special colours the field holds.
std::vector<Effect> effectsInField(const Field& field) {
    const std::pair<int, Effect> colours[] = {{1, Effect::speedUp1},  {32, Effect::slow1},
                                              {2, Effect::speedUp2},  {49, Effect::slow2},
                                              {14, Effect::enlarge1}, {44, Effect::enlarge2},
                                              {113, Effect::shrink1}, {185, Effect::shrink2}};
    std::array<bool, 256> present{};
    for (int i = 20 * screenWidth; i < screenWidth * screenHeight; ++i)
        present[field[i]] = true;
    std::vector<Effect> found;
    for (auto [colour, effect] : colours)
        if (present[colour]) found.push_back(effect);
    return found;
}

// Follows every entry state into its loop and judges the loops through both
// rows: endless ones are traps, the others give the longest rally.
void findEndlessRallies(Checker& checker, CheckResult& result, const std::vector<BallState>& serves,
                        bool rallyTimes) {
    std::vector<BallState> entries = serves;
    for (bool top : {true, false})
        for (const BallState& e : leavingStates(top))
            entries.push_back(e);
    for (const BallState& entry : entries) {
        std::int32_t loop = checker.loopFrom(entry);
        if (loop < 0) continue;
        if (checker.loopEntries[loop]++ == 0) checker.loopFirstEntry[loop] = entry;
    }
    screen.frameBuffer = checker.drawn;
    LoopJudge judge(effectsInField(checker.drawn));
    for (std::size_t i = 0; i < checker.loops.size(); ++i) {
        const BallLoop& loop = checker.loops[i];
        LoopVerdict v = judge.judge(loop, rallyTimes);
        if (!v.bothRows) continue;
        ++result.rallyLoops;
        if (!v.endless) {
            double mean = std::min(v.meanFrames, 1e9);
            result.longestRallyFrames = std::max(result.longestRallyFrames, static_cast<int>(mean));
            continue;
        }
        Trap t;
        t.keepsTo = TrapSide::Both;
        t.entry = checker.loopFirstEntry[i];
        t.entries = checker.loopEntries[i];
        t.cycleFrames = static_cast<int>(loop.states.size());
        t.point = loop.states[0];
        for (const BallState& s : loop.states)
            t.path.emplace_back(s.x, s.y);
        t.standingX = v.parkedX;
        result.trappedEntries += t.entries;
        checker.traps.push_back(std::move(t));
    }
}

} // namespace

std::string describe(const BallState& s) {
    return "(" + std::to_string(s.x) + "," + std::to_string(s.y) + ") " + ballDirName(s.dir);
}

const char* describe(TrapSide side) {
    switch (side) {
    case TrapSide::Top: return "top";
    case TrapSide::Bottom: return "bottom";
    case TrapSide::Neither: return "neither";
    case TrapSide::Both: return "both";
    }
    return "neither";
}

CheckResult checkArena(int stopAfterTrapped, bool rallyTimes, bool rallies) {
    CheckResult result;
    EngineState saved = saveEngineState();
    settings.soundOn = 0;
    // The check models the game's rules as every rally starts with them.
    startRallyMend();
    result.serveDetail = serveSquareCells();
    result.serveBlocked = !result.serveDetail.empty();

    auto checker = std::make_unique<Checker>();
    bool walls = wallSpriteFor(game.wallStyle) != 0;
    checker->rows.x1 = walls ? 20 : 0;
    checker->rows.x2 = walls ? 299 : screenWidth - 1;
    checker->rows.colourTop = paddleColour(sprites.paddle2Sprites[0], 20);
    checker->rows.colourBottom = paddleColour(sprites.paddle1Sprites[0], 190);
    checker->rows.draw();
    checker->drawn = screen.frameBuffer;
    checker->solid.build(checker->drawn);

    std::vector<BallState> serves;
    for (BallDir d :
         {BallDir::northEast, BallDir::southEast, BallDir::southWest, BallDir::northWest})
        serves.push_back({serveX, serveY, d});
    checker->startGoal(Goal::anyRow);
    followAll(*checker, result, serves, true, stopAfterTrapped);
    checker->startGoal(Goal::bottom);
    followAll(*checker, result, leavingStates(true), false, stopAfterTrapped);
    checker->startGoal(Goal::top);
    followAll(*checker, result, leavingStates(false), false, stopAfterTrapped);

    // A level whose ball can fail to reach the other row has failed already;
    // the loops both paddles keep up are looked for on the others.
    if (rallies && checker->traps.empty()) findEndlessRallies(*checker, result, serves, rallyTimes);

    result.traps = std::move(checker->traps);
    restoreEngineState(saved);
    markRowsDrawn(0, screenHeight - 1);
    return result;
}

void drawLevelData(const LevelData& level, int levelNumber) {
    levelGrid = level.grid;
    game.wallStyle = level.wallStyle;
    drawLevelArena(levelNumber);
}

CheckResult checkLevel(const LevelData& level, int levelNumber, int stopAfterTrapped) {
    EngineState saved = saveEngineState();
    drawLevelData(level, levelNumber);
    CheckResult result = checkArena(stopAfterTrapped);
    restoreEngineState(saved);
    return result;
}

} // namespace zax::leveltool
