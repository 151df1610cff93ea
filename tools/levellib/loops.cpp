#include "loops.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "base/game_state.h"
#include "base/random.h"
#include "base/rounding.h"
#include "core/effects.h"
#include "play/paddles.h"
#include "video/images.h"
#include "video/screen.h"

namespace zax::leveltool {

namespace {

constexpr int lowestX = paddleLowestX, highestX = paddleHighestX;
constexpr int places = highestX - lowestX + 1;
constexpr int commands = 3; // "" or "s", "l", "r": the computer treats "" and "s" alike
constexpr int computerStates = places * commands;

int sizeSlot(int size) {
    return size == 20 ? 2 : size == 10 ? 1 : 0;
}

bool north(const BallState& s) {
    return isNorth(s.dir);
}
bool east(const BallState& s) {
    return isEast(s.dir);
}
bool arrivesTop(const BallState& s) {
    return s.y == 30 && north(s);
}
bool arrivesBottom(const BallState& s) {
    return s.y == 180 && !north(s);
}

struct PaddleFaces {
    std::vector<bool> top[3], bottom[3]; // by size state
};

// The speeds and sizes the computer's and the parked player's paddles move
// and meet the ball with.
struct Effects {
    int level2 = 2, speed2 = 1, size2 = 0, size1 = 0;
    auto key() const { return std::tie(level2, speed2, size2, size1); }
    bool operator<(const Effects& o) const { return key() < o.key(); }
    bool operator==(const Effects& o) const { return key() == o.key(); }
};

// What the game's effect operation of `e` makes of `now`.
Effects applied(Effects now, Effect e) {
    game.paddle2SpeedLevel = now.level2;
    game.paddle2Speed = now.speed2;
    game.paddle2Size = now.size2;
    game.paddle1Size = now.size1;
    game.paddle1X = game.paddle2X = 100;
    switch (e) {
    case Effect::speedUp2: speedUpPaddle2(); break;
    case Effect::slow2: slowPaddle2(); break;
    case Effect::enlarge1: enlargePaddle1(); break;
    case Effect::enlarge2: enlargePaddle2(); break;
    case Effect::shrink1: shrinkPaddle1(); break;
    case Effect::shrink2: shrinkPaddle2(); break;
    default: break;
    }
    return {game.paddle2SpeedLevel, game.paddle2Speed, game.paddle2Size, game.paddle1Size};
}

// The computer's step, by the game's own code, remembered by what it depends on.
class ComputerMoves {
  public:
    enum Mode { followRight, followLeft, roll1, roll7, rollOther, modes };
    ComputerMoves() {
        // Generator states whose next draw gives the roll 1, 7 or another.
        for (std::uint64_t seed = 1; !(haveRoll[0] && haveRoll[1] && haveRoll[2]); ++seed) {
            seedRandom(seed);
            std::uint64_t state = randomGenerator.state;
            int r = floorValue(randomFraction() * 15) + 1;
            int slot = r == 1 ? 0 : r == 7 ? 1 : 2;
            if (!haveRoll[slot]) {
                rollState[slot] = state;
                haveRoll[slot] = true;
            }
        }
        table.fill(-1);
    }
    // The state after one step from state q (place and command).
    int next(int q, Mode mode, int speed, int size) {
        int& known = table[((q * modes + mode) * 3 + (speed - 1)) * 3 + sizeSlot(size)];
        if (known < 0) {
            static const PaddleCmd names[commands] = {PaddleCmd::none, PaddleCmd::left,
                                                      PaddleCmd::right};
            int x = lowestX + q / commands;
            game.paddle2X = x;
            game.paddle2Cmd = names[q % commands];
            game.paddle2Speed = speed;
            game.paddle2Size = size;
            bool follow = mode == followRight || mode == followLeft;
            game.ballDir = follow ? BallDir::northEast : BallDir::southEast;
            game.ballX = mode == followRight ? x + 6 : x + 5; // ballX + 4 against paddle2X + 9
            if (!follow) randomGenerator.state = rollState[mode - roll1];
            movePaddle2Computer();
            int command = game.paddle2Cmd == PaddleCmd::left    ? 1
                          : game.paddle2Cmd == PaddleCmd::right ? 2
                                                                : 0;
            known = (std::clamp(game.paddle2X, lowestX, highestX) - lowestX) * commands + command;
        }
        return known;
    }

  private:
    std::array<std::uint64_t, 3> rollState{};
    std::array<bool, 3> haveRoll{};
    std::array<int, computerStates * modes * 3 * 3> table;
};

// A paddle's place after the game's enlargement from `size` at `x`.
int enlargedX(int x, int size, bool top) {
    game.paddle1X = game.paddle2X = x;
    game.paddle1Size = game.paddle2Size = size;
    if (top)
        enlargePaddle2();
    else
        enlargePaddle1();
    return top ? game.paddle2X : game.paddle1X;
}

// Does a paddle at x meet the ball stepping from s with its face? The step
// probes the leading row at x + 1 .. x + 9 after the move, the first solid
// pixel deciding; at the bottom the leading column's last pixel lies in the
// paddle row too, and a ball that finds both there is a corner hit.
bool faceMeets(const std::vector<bool>& face, int paddleX, const BallState& s, bool top) {
    int bx = s.x + (east(s) ? 1 : -1);
    int width = static_cast<int>(face.size());
    auto solidAt = [&](int x) { return x >= paddleX && x < paddleX + width && face[x - paddleX]; };
    for (int i = 1; i <= 9; ++i) {
        if (!solidAt(bx + i)) continue;
        if (top || i < 9) return true;
        int column = east(s) ? bx + 9 : bx;
        return !solidAt(column);
    }
    return false;
}

struct Regime {
    Effects start;
    int turns = 1; // turns of the loop after which the effects repeat
};

// The effects after each step of `turns` turns from `start`.
std::vector<Effects> effectsAlong(const BallLoop& loop, const Regime& regime) {
    std::vector<Effects> after;
    Effects now = regime.start;
    for (int k = 0; k < regime.turns; ++k)
        for (Effect e : loop.effects) {
            now = applied(now, e);
            after.push_back(now);
        }
    return after;
}

// The speeds and sizes a rally can bring into a loop: the start values
// changed by the field's effects in any order.
std::vector<Effects> reachableEffects(const std::vector<Effect>& inField) {
    std::vector<Effects> reached{Effects{}};
    for (std::size_t i = 0; i < reached.size(); ++i)
        for (Effect k : inField) {
            Effects e = applied(reached[i], k);
            if (std::find(reached.begin(), reached.end(), e) == reached.end()) reached.push_back(e);
        }
    return reached;
}

// The effects the loop settles to, from each of `entering`, and after how
// many turns they repeat.
std::vector<Regime> regimesOf(const BallLoop& loop, const std::vector<Effects>& entering) {
    std::set<std::pair<Effects, int>> found;
    for (Effects e : entering) {
        std::vector<Effects> seen{e};
        while (true) {
            for (Effect k : loop.effects)
                e = applied(e, k);
            auto at = std::find(seen.begin(), seen.end(), e);
            if (at != seen.end()) {
                found.insert({*at, static_cast<int>(seen.end() - at)});
                break;
            }
            seen.push_back(e);
        }
    }
    std::vector<Regime> regimes;
    for (auto [e, turns] : found)
        regimes.push_back({e, turns});
    return regimes;
}

struct Turn {
    const BallLoop& loop;
    int frames;
    std::vector<Effects> before, after;
    const BallState& state(int t) const { return loop.states[t % loop.states.size()]; }
    Effect effect(int t) const { return loop.effects[t % loop.effects.size()]; }
};

Turn turnOf(const BallLoop& loop, const Regime& regime) {
    Turn turn{loop, static_cast<int>(loop.states.size()) * regime.turns, {}, {}};
    turn.after = effectsAlong(loop, regime);
    turn.before.push_back(turn.after.back());
    turn.before.insert(turn.before.end(), turn.after.begin(), turn.after.end() - 1);
    return turn;
}

// The computer's step over all its states at once: a set of states is a
// bit set of places for each command, and the step moves whole runs of
// places by its speed. The step is the game's (ComputerMoves), taken apart
// as it moves: to the right while the ball's point lies right of its own,
// to the left otherwise; while wandering to either side whatever its
// command (a roll of 1 or 7, or the command it holds), or not at all with
// none. At a limit it keeps its place and command. ComputerMoves checks
// this against the game's step for every state (LoopJudge).
using Places = std::bitset<320>;
struct StateSet {
    std::array<Places, commands> of; // by command: "", "l", "r"
    bool operator==(const StateSet& o) const { return of == o.of; }
};

const Places& below(int x) { // the places < x
    static const std::array<Places, 321> masks = [] {
        std::array<Places, 321> m{};
        for (int x = 1; x <= 320; ++x) {
            m[x] = m[x - 1];
            m[x].set(x - 1);
        }
        return m;
    }();
    return masks[std::clamp(x, 0, 320)];
}
const Places& validPlaces(int size) {
    static const std::array<Places, 3> masks = [] {
        std::array<Places, 3> m{};
        for (int i = 0; i < 3; ++i)
            m[i] = below(highestX - 10 * i + 1) & ~below(lowestX);
        return m;
    }();
    return masks[sizeSlot(size)];
}
constexpr int leftLimit = 22, rightLimit = 278;

// The states whose step to the right (left) lands in `later`, by command:
// moving sets the command, staying at a limit keeps it.
Places rightInto(const StateSet& later, int c, int speed, int size) {
    const Places& moves = below(rightLimit - size);
    return (moves & (later.of[2] >> speed)) | (~moves & later.of[c]);
}
Places leftInto(const StateSet& later, int c, int speed) {
    const Places& stays = below(leftLimit + 1);
    return (~stays & (later.of[1] << speed)) | (stays & later.of[c]);
}

// One frame of the turn: what the computer needs from it.
struct Frame {
    bool follow = false;
    int threshold = 0; // following, places below this step right
    int speed = 1, size = 0;
    bool arrival = false;
    Places catches; // at an arrival, the places that meet the ball with the face
    Places valid;   // the places the paddle can stand at at its size before the frame
    bool enlarge = false;
    int sizeBefore = 0;
};

std::vector<Frame> framesOf(const PaddleFaces& faces, const Turn& turn) {
    std::vector<Frame> frames(turn.frames);
    for (int t = 0; t < turn.frames; ++t) {
        Frame& f = frames[t];
        const BallState& s = turn.state(t);
        const BallState& n = turn.state(t + 1);
        f.follow = north(n);
        f.threshold = n.x - 5; // ballX + 4 > paddle2X + 9
        f.speed = turn.after[t].speed2;
        f.size = turn.after[t].size2;
        f.sizeBefore = turn.before[t].size2;
        f.valid = validPlaces(f.sizeBefore);
        f.enlarge = turn.effect(t) == Effect::enlarge2;
        f.arrival = arrivesTop(s);
        if (f.arrival)
            for (int x = lowestX; x <= highestX; ++x)
                if (faceMeets(faces.top[sizeSlot(f.sizeBefore)], x, s, true)) f.catches.set(x);
    }
    return frames;
}

// The states before frame f from which some roll leads into `later` (states
// after it) or misses the ball.
StateSet badBefore(const Frame& f, const StateSet& later) {
    StateSet moved;
    for (int c = 0; c < commands; ++c) {
        Places right = rightInto(later, c, f.speed, f.size);
        Places left = leftInto(later, c, f.speed);
        if (f.follow) {
            const Places& r = below(f.threshold);
            moved.of[c] = (r & right) | (~r & left);
        } else {
            moved.of[c] = right | left | (c == 0 ? later.of[0] : Places{});
        }
    }
    if (f.enlarge) {
        // The paddle grows first, moved left where it would reach the wall.
        for (int c = 0; c < commands; ++c) {
            Places before = moved.of[c];
            for (int x = lowestX; x <= highestX; ++x) {
                int to = enlargedX(x, f.sizeBefore, true);
                if (to != x) before.set(x, moved.of[c].test(std::clamp(to, 0, 319)));
            }
            moved.of[c] = before;
        }
    }
    Places lost = ~f.valid;
    if (f.arrival) lost |= ~f.catches;
    for (int c = 0; c < commands; ++c)
        moved.of[c] |= lost;
    return moved;
}

// Is there a set of computer states at the turn's start from which every
// roll meets every ball, turn after turn? The states from which some rolls
// lead to a miss grow backwards through the turn, turn after turn, until
// they take in every state or stop growing.
bool keepsUp(const std::vector<Frame>& frames) {
    StateSet bad;
    StateSet all;
    for (int c = 0; c < commands; ++c)
        all.of[c] = validPlaces(0);
    for (int round = 0; round < computerStates + 1; ++round) {
        StateSet now = bad;
        for (int t = static_cast<int>(frames.size()) - 1; t >= 0; --t)
            now = badBefore(frames[t], now);
        bool everything = true;
        for (int c = 0; c < commands; ++c) {
            now.of[c] |= bad.of[c];
            everything = everything && (all.of[c] & ~now.of[c]).none();
        }
        if (everything) return false;
        if (now == bad) return true;
        bad = now;
    }
    return true;
}

// The game's step as the bit sets take it, for one state; for the check
// against the game.
int modelNext(int x, int c, ComputerMoves::Mode mode, int speed, int size) {
    auto right = [&] { return x < rightLimit - size ? std::pair{x + speed, 2} : std::pair{x, c}; };
    auto left = [&] { return x > leftLimit ? std::pair{x - speed, 1} : std::pair{x, c}; };
    std::pair<int, int> to{x, c};
    switch (mode) {
    case ComputerMoves::followRight:
    case ComputerMoves::roll1: to = right(); break;
    case ComputerMoves::followLeft:
    case ComputerMoves::roll7: to = left(); break;
    default: to = c == 1 ? left() : c == 2 ? right() : std::pair{x, c}; break;
    }
    return (to.first - lowestX) * commands + to.second;
}

// The mean frames the computer keeps the loop up from a state taken at
// random, its rolls drawn as the game draws them (1 and 7 one time in 15
// each): the frames summed over the share of rallies still going, turn by
// turn, and beyond the turns followed as the last turn's share kept goes on.
double meanFramesKept(const std::vector<Frame>& frames) {
    using Mass = std::array<std::array<double, 320>, commands>;
    Mass mass{}, next{};
    double states = 0;
    for (int c = 1; c < commands; ++c)
        for (int x = lowestX; x <= highestX; ++x)
            if (frames[0].valid.test(x)) {
                mass[c][x] = 1;
                ++states;
            }
    for (auto& row : mass)
        for (double& m : row)
            m /= states;
    double going = 1; // the share of rallies still going at a turn's start
    double mean = 0, keptBefore = -1;
    constexpr int maxTurns = 24;
    for (int k = 0; k < maxTurns; ++k) {
        double turnFrames = 0; // frames of this turn, over the rallies going at its start
        for (const Frame& f : frames) {
            for (auto& row : next)
                row.fill(0);
            double alive = 0;
            for (int c = 0; c < commands; ++c)
                for (int x = lowestX; x <= highestX; ++x) {
                    double m = mass[c][x];
                    if (m == 0) continue;
                    if (!f.valid.test(x) || (f.arrival && !f.catches.test(x))) continue;
                    alive += m;
                    int at = f.enlarge
                                 ? std::clamp(enlargedX(x, f.sizeBefore, true), lowestX, highestX)
                                 : x;
                    auto go = [&](ComputerMoves::Mode mode, double share) {
                        int q = modelNext(at, c, mode, f.speed, f.size);
                        next[q % commands][lowestX + q / commands] += m * share;
                    };
                    if (f.follow) {
                        go(at < f.threshold ? ComputerMoves::followRight
                                            : ComputerMoves::followLeft,
                           1);
                    } else {
                        go(ComputerMoves::roll1, 1.0 / 15);
                        go(ComputerMoves::roll7, 1.0 / 15);
                        go(ComputerMoves::rollOther, 13.0 / 15);
                    }
                }
            turnFrames += alive;
            std::swap(mass, next);
        }
        double kept = 0;
        for (auto& row : mass)
            for (double m : row)
                kept += m;
        mean += going * turnFrames;
        if (kept <= 1e-12) return mean;
        for (auto& row : mass)
            for (double& m : row)
                m /= kept;
        going *= kept;
        bool settled = k >= 3 && std::abs(kept - keptBefore) < 1e-4;
        keptBefore = kept;
        if (settled || k == maxTurns - 1) {
            if (kept >= 1 - 1e-12) return 1e12;
            return mean + going * turnFrames / (1 - kept);
        }
    }
    return mean;
}

// A place where paddle 1, never moved, meets every ball of the turn with its
// face, turn after turn; -1 when there is none.
int parkedPlace(const PaddleFaces& faces, const Turn& turn) {
    for (int x0 = lowestX; x0 <= highestX; ++x0) {
        int x = x0;
        bool keeps = true;
        for (int k = 0; k < 3 && keeps; ++k)
            for (int t = 0; t < turn.frames && keeps; ++t) {
                const Effects& b = turn.before[t];
                if (arrivesBottom(turn.state(t)))
                    keeps = faceMeets(faces.bottom[sizeSlot(b.size1)], x, turn.state(t), false);
                if (turn.effect(t) == Effect::enlarge1) x = enlargedX(x, b.size1, false);
            }
        if (keeps) return x0;
    }
    return -1;
}

// The pixels of a paddle's face (the row the ball probes) from its left edge.
std::vector<bool> faceRow(const Sprite& sprite, int y, int row) {
    fillRect(0, y, screenWidth - 1, y + 9, 0);
    putSprite(100, y, sprite);
    std::vector<bool> face(sprite.width());
    for (int i = 0; i < sprite.width(); ++i)
        face[i] = getPixel(100 + i, row) > 0;
    return face;
}

// Verdicts already reached, by a hash of all they depend on: a mending
// search checks many fields that share most of their loops.
std::unordered_map<std::uint64_t, LoopVerdict>& knownVerdicts() {
    static std::unordered_map<std::uint64_t, LoopVerdict> known;
    if (known.size() > 200'000) known.clear();
    return known;
}

struct Hash {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    void add(std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        h *= 0x100000001b3ULL;
    }
};

} // namespace

struct LoopJudge::Parts {
    PaddleFaces faces;
    ComputerMoves moves;
    std::vector<Effects> entering;
    Hash setting; // of the faces and the entering effects
};

LoopJudge::LoopJudge(const std::vector<Effect>& inField) : parts(std::make_unique<Parts>()) {
    for (int i = 0; i < 3; ++i) {
        parts->faces.top[i] = faceRow(sprites.paddle2Sprites[i], 20, 29);
        parts->faces.bottom[i] = faceRow(sprites.paddle1Sprites[i], 190, 190);
    }
    parts->entering = reachableEffects(inField);
    // The bit sets step the computer as the game does, or the verdicts are void.
    for (int speed = 1; speed <= 3; ++speed)
        for (int size : {0, 10, 20})
            for (int mode = 0; mode < ComputerMoves::modes; ++mode)
                for (int q = 0; q < computerStates; ++q) {
                    int x = lowestX + q / commands;
                    if (x > highestX - size) continue;
                    auto m = static_cast<ComputerMoves::Mode>(mode);
                    if (parts->moves.next(q, m, speed, size) !=
                        modelNext(x, q % commands, m, speed, size))
                        throw std::logic_error(
                            "the loop check's model of the computer is not the game's");
                }
    for (int i = 0; i < 3; ++i)
        for (const auto* face : {&parts->faces.top[i], &parts->faces.bottom[i]}) {
            parts->setting.add(face->size());
            for (bool b : *face)
                parts->setting.add(b);
        }
    for (const Effects& e : parts->entering) {
        parts->setting.add(static_cast<std::uint64_t>(e.level2 * 1000 + e.speed2 * 100) +
                           static_cast<std::uint64_t>(e.size2 * 3 + e.size1 / 10));
    }
}

LoopJudge::~LoopJudge() = default;

LoopVerdict LoopJudge::judge(const BallLoop& loop, bool meanTimes) {
    Hash key = parts->setting;
    key.add(meanTimes);
    for (std::size_t i = 0; i < loop.states.size(); ++i) {
        const BallState& s = loop.states[i];
        key.add(static_cast<std::uint64_t>((s.x + 100) * 1000 + (s.y + 100)) * 8 +
                static_cast<std::uint64_t>(s.dir) * 2 + 1);
        key.add(static_cast<std::uint64_t>(loop.effects[i]));
    }
    auto& known = knownVerdicts();
    if (auto it = known.find(key.h); it != known.end()) return it->second;
    LoopVerdict verdict = judgeNew(loop, meanTimes);
    known.emplace(key.h, verdict);
    return verdict;
}

LoopVerdict LoopJudge::judgeNew(const BallLoop& loop, bool meanTimes) {
    LoopVerdict verdict;
    bool top = std::any_of(loop.states.begin(), loop.states.end(), arrivesTop);
    bool bottom = std::any_of(loop.states.begin(), loop.states.end(), arrivesBottom);
    verdict.bothRows = top && bottom;
    if (!verdict.bothRows) return verdict;
    for (const Regime& regime : regimesOf(loop, parts->entering)) {
        Turn turn = turnOf(loop, regime);
        std::vector<Frame> frames = framesOf(parts->faces, turn);
        if (keepsUp(frames)) {
            verdict.endless = true;
            int parked = parkedPlace(parts->faces, turn);
            if (parked >= 0) {
                verdict.parkedX = parked;
                break;
            }
        } else if (!verdict.endless && meanTimes) {
            verdict.meanFrames = std::max(verdict.meanFrames, meanFramesKept(frames));
        }
    }
    return verdict;
}

} // namespace zax::leveltool
