/*
 * Steps the ball through the drawn arena from each entry state and finds the longest way to a
 * paddle row, or a loop that keeps it from getting there. checkArena inspects the serve square,
 * then hands the entries one by one to a single Checker, whose memo lets a way stop where it joins
 * an earlier one. The steps work on the global game and screen, so the arena must be drawn first,
 * and each follow puts it back for the next. Where the ball's square holds solid pixels,
 * followChanging goes on with a private copy of the field.
 */
#include "check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/game_state.h"
#include "core/ball.h"
#include "play/level.h"
#include "video/screen.h"

namespace zax::leveltool {

namespace {

constexpr const char* dirNames[4] = {"NE", "SE", "SW", "NW"};
constexpr int serveX = 154, serveY = 94;

// States are indexed over a margin around the screen.
constexpr int xMin = -16, xSpan = 352, yMin = -16, ySpan = 232;
constexpr int stateCount = xSpan * ySpan * 4;

// Negative marks share the memo with frame counts, so 0 or more is a finished count. onPath is
// overwritten before follow returns.
constexpr std::int32_t unknown = -1, trap = -2, onPath = -3;

using Field = std::array<std::uint8_t, screenWidth * screenHeight>;

bool reachesPaddleRow(const BallState& s) {
    return s.y <= 29 || s.y >= 181;
}

// Outside x -16..335 and y -16..215 the clamp folds states onto the edge slots. The serve (154,94)
// NE gives ((94 + 16) * 352 + 170) * 4 + 0 = 155560.
int indexOf(const BallState& s) {
    int x = std::clamp(s.x - xMin, 0, xSpan - 1), y = std::clamp(s.y - yMin, 0, ySpan - 1);
    return (y * xSpan + x) * 4 + s.dir;
}

int dirIndex(const std::string& name) {
    for (int d = 0; d < 4; ++d)
        if (name == dirNames[d]) return d;
    return 3;
}

// The game's step from state s, on whatever the frame buffer holds.
BallState step(const BallState& s) {
    game.ballX = s.x;
    game.ballY = s.y;
    game.ballDir = dirNames[s.dir];
    stepBall();
    return {game.ballX, game.ballY, dirIndex(game.ballDir)};
}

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
    // Each entry counts the solid pixels above and to the left of it; the extra row and column
    // stay zero, so sums at the screen's edge need no special case.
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
        // A square wholly off the screen clips to nothing: x -12 gives x0 0 and x1 -2.
        if (x0 >= x1 || y0 >= y1) return false;
        int w = screenWidth + 1;
        return sum[y1 * w + x1] - sum[y0 * w + x1] - sum[y1 * w + x0] + sum[y0 * w + x0] != 0;
    }
};

struct Checker {
    Field drawn; // the arena as drawn
    SolidCounts solid;
    std::vector<std::int32_t> memo = std::vector<std::int32_t>(stateCount, unknown);
    // The epoch in which followChanging last met each state. Raising epoch forgets all visits
    // without clearing the table.
    std::vector<std::uint32_t> stamp = std::vector<std::uint32_t>(stateCount, 0);
    std::vector<std::int32_t> stampFrame = std::vector<std::int32_t>(stateCount, 0);
    std::uint32_t epoch = 0;
    std::vector<BallState> path;
    // Set when a follow finds a loop itself; a trap read from the memo leaves the values of an
    // earlier one.
    BallState loopState;
    int loopFrames = 0;
    bool nibbled = false;

    // Puts the drawn arena back where the ball was drawn last.
    void eraseBall(const BallState& s) {
        for (int y = std::max(s.y, 0); y <= std::min(s.y + 9, screenHeight - 1); ++y)
            for (int x = std::max(s.x, 0); x <= std::min(s.x + 9, screenWidth - 1); ++x)
                screen.frameBuffer[y * screenWidth + x] = drawn[y * screenWidth + x];
    }

    // From s on a field that the ball changes: frames to a paddle row, or trap.
    std::int32_t followChanging(BallState s) {
        nibbled = true;
        Field field = drawn;
        ++epoch;
        std::int32_t frames = 0;
        while (true) {
            // After a change the ball may go another way from the same state, so earlier visits no
            // longer prove a loop. Pixels only disappear here, so the changes run out and the walk
            // ends.
            if (nibble(field, s)) ++epoch;
            int i = indexOf(s);
            if (stamp[i] == epoch) {
                loopState = s;
                loopFrames = frames - stampFrame[i];
                break;
            }
            stamp[i] = epoch;
            stampFrame[i] = frames;
            s = step(s);
            ++frames;
            if (reachesPaddleRow(s)) break;
        }
        // A repeated state is never in a paddle row, since reaching one ends the walk at once; s
        // alone therefore tells which way the loop ended.
        bool trapped = !reachesPaddleRow(s);
        screen.frameBuffer = drawn;
        return trapped ? trap : frames;
    }

    // Frames from entry s to a paddle row, or trap; fills the shared results.
    std::int32_t follow(const BallState& entry) {
        path.clear();
        nibbled = false;
        BallState s = entry;
        std::int32_t tail = 0;
        bool ballDrawn = false;
        while (true) {
            std::int32_t& known = memo[indexOf(s)];
            if (known >= 0 || known == trap) {
                tail = known;
                break;
            }
            // Meeting a state of this same walk closes a loop: with 10 states on the path and the
            // first visit at index 4, it lasts 6 frames.
            if (known == onPath) {
                auto start = std::find_if(path.begin(), path.end(), [&](const BallState& p) {
                    return p.x == s.x && p.y == s.y && p.dir == s.dir;
                });
                loopState = s;
                loopFrames = static_cast<int>(path.end() - start);
                tail = trap;
                break;
            }
            // The next step erases these pixels, so the states beyond depend on history and stay
            // out of the memo. The result for s itself can be stored, because the field is still
            // as drawn on arrival.
            if (solid.any(s)) {
                ballDrawn = false; // the changing field is put back whole
                tail = followChanging(s);
                known = tail;
                break;
            }
            known = onPath;
            path.push_back(s);
            s = step(s);
            ballDrawn = true;
            if (reachesPaddleRow(s)) break;
        }
        if (ballDrawn) eraseBall(s);
        // Counts back from the end: 3 states with a tail of 5 get 8, 7 and 6; with a tail of 0, at
        // a paddle row, they get 3, 2 and 1.
        for (std::size_t i = 0; i < path.size(); ++i)
            memo[indexOf(path[i])] =
                tail == trap ? trap : static_cast<std::int32_t>(path.size() - i) + tail;
        return tail == trap ? trap : static_cast<std::int32_t>(path.size()) + tail;
    }
};

// Gives 2168 states with walls (4 serves, 4 for each of 271 places, 4 * 270 one row further on)
// and 2488 without. The serves come first, so a trap from a serve is the one reported.
std::vector<BallState> entryStates() {
    std::vector<BallState> entries;
    for (int d = 0; d < 4; ++d)
        entries.push_back({serveX, serveY, d});
    bool walls = wallSpriteFor(game.wallStyle) != 0;
    int lo = walls ? 20 : 0, hi = walls ? 290 : 310;
    // After a bounce off a paddle's face the ball stands one pixel further on
    // in x than the square it came from (ballY 30 or 180), which lies in range.
    for (int x = lo; x <= hi; ++x) {
        for (int dir : {1, 2})
            entries.push_back({x, 30, dir});
        for (int dir : {0, 3})
            entries.push_back({x, 180, dir});
        // An eastward ball at x came from x - 1, so lo has no such state; the westward ones below
        // came from x + 1 and leave out hi.
        if (x > lo) {
            entries.push_back({x, 31, 1});
            entries.push_back({x, 179, 0});
        }
        if (x < hi) {
            entries.push_back({x, 31, 2});
            entries.push_back({x, 179, 3});
        }
    }
    return entries;
}

// The cells whose pixels lie in the serve square, or "" when it is clear.
std::string serveSquareCells() {
    std::string cells;
    for (int row = firstBlockRow; row <= lastBlockRow; ++row) {
        for (int column = firstBlockColumn; column <= lastBlockColumn; ++column) {
            // By this geometry the serve square meets columns 8 and 9 (x 140..179) in rows 4 and 5
            // (y 80..119).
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
    // checkArena takes an empty string for a clear square, so pixels outside the cells must yield
    // some text too.
    bool anyPixel = false;
    for (int y = serveY; y <= serveY + 9; ++y)
        for (int x = serveX; x <= serveX + 9; ++x)
            anyPixel = anyPixel || getPixel(x, y) > 0;
    if (anyPixel && cells.empty()) cells = "pixels outside the block cells";
    return cells;
}

} // namespace

std::string describe(const BallState& s) {
    return "(" + std::to_string(s.x) + "," + std::to_string(s.y) + ") " + dirNames[s.dir];
}

CheckResult checkArena() {
    CheckResult result;
    int savedSound = game.soundOn;
    game.soundOn = 0;
    result.serveDetail = serveSquareCells();
    result.serveBlocked = !result.serveDetail.empty();

    auto checker = std::make_unique<Checker>();
    checker->drawn = screen.frameBuffer;
    checker->solid.build(checker->drawn);
    for (const BallState& entry : entryStates()) {
        ++result.entryStates;
        std::int32_t frames = checker->follow(entry);
        if (checker->nibbled) ++result.nibblingEntries;
        if (frames == trap) {
            ++result.trappedEntries;
            // Before the first trapped entry the memo holds no trap, so this follow found the loop
            // itself and loopState and loopFrames belong to it.
            if (!result.trapped) {
                result.trapped = true;
                result.trapEntry = entry;
                result.trapLoop = checker->loopState;
                result.trapLoopFrames = checker->loopFrames;
            }
            continue;
        }
        if (frames > result.longestFrames) {
            result.longestFrames = frames;
            result.longestFrom = entry;
        }
    }
    screen.frameBuffer = checker->drawn;
    game.soundOn = savedSound;
    return result;
}

} // namespace zax::leveltool
